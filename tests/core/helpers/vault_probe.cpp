// One run of the program's vault in a process of its own: `vault_probe NAMESPACE write KEY VALUE`
// stores a value, `vault_probe NAMESPACE read KEY` prints it (an empty line when there is none).
// The keychain tests start it on a session bus of their choosing.
#include "storage/AppSecrets.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    auto &vault = lms::AppSecrets::forNamespace(args.value(1));
    if (args.size() == 5 && args.at(2) == QLatin1String("write")) {
        QCoro::waitFor(vault.write(args.at(3), args.at(4)));
        return 0;
    }
    if (args.size() == 4 && args.at(2) == QLatin1String("read")) {
        const auto value = QCoro::waitFor(vault.read(args.at(3)));
        std::printf("%s\n", value.value_or(QString()).toUtf8().constData());
        return 0;
    }
    std::fprintf(stderr, "usage: vault_probe NAMESPACE write KEY VALUE | vault_probe NAMESPACE read KEY\n");
    return 2;
}
