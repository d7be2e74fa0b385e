// Stores an increasing "counter" in the vault of the namespace given as the first argument,
// starting at the second argument, and prints each value once its write has completed.
// Runs until killed.
#include "storage/AppSecrets.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: vault_write_loop NAMESPACE FIRST\n");
        return 2;
    }
    auto &vault = lms::AppSecrets::forNamespace(args.at(1));
    for (qint64 i = args.at(2).toLongLong();; ++i) {
        QCoro::waitFor(vault.write(QStringLiteral("counter"), QString::number(i)));
        std::printf("%lld\n", static_cast<long long>(i));
        std::fflush(stdout);
    }
}
