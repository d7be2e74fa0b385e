/*
 * Finds out the operating system and processor family and decides whether the program may run
 * here. The compile-time target settles the processor where it is known; otherwise the output of
 * uname is interpreted. SupportedDesktop then judges the resulting HostPlatform together with the
 * build's setting.
 */
#include "startup/HostPlatform.h"

#include "lms/BuildConfig.h"

#include <QProcess>
#include <QSysInfo>

namespace lms {

namespace {

std::optional<QString> runUnameM()
{
    QProcess process;
    process.start(QStringLiteral("uname"), {QStringLiteral("-m")}, QIODevice::ReadOnly);
    // A missing or hanging uname gives no answer, which detectWith turns into an unknown
    // processor.
    if (!process.waitForStarted() || !process.waitForFinished()) {
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        return std::nullopt;
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

} // namespace

HostCpu HostPlatform::cpuFromUname(const QString &output)
{
    // The output ends in a newline, hence the trim. For example aarch64 gives arm64 and x86_64
    // gives x64, while riscv64 stays unknown.
    const QString machine = output.trimmed().toLower();
    if (machine.contains(QLatin1String("arm")) || machine.contains(QLatin1String("aarch"))) {
        return HostCpu::arm64;
    }
    if (machine.contains(QLatin1String("x86")) || machine.contains(QLatin1String("i386"))) {
        return HostCpu::x64;
    }
    return HostCpu::unknown;
}

std::optional<HostCpu> HostPlatform::buildTargetCpu()
{
#if defined(Q_PROCESSOR_ARM_64)
    return HostCpu::arm64;
#elif defined(Q_PROCESSOR_X86_64)
    return HostCpu::x64;
#else
    return std::nullopt;
#endif
}

QString HostPlatform::currentOperatingSystem()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#elif defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("linux");
#else
    return QSysInfo::kernelType().toLower();
#endif
}

HostPlatform HostPlatform::detectWith(std::optional<HostCpu> buildTarget,
                                      const std::function<std::optional<QString>()> &unameM,
                                      const QString &operatingSystem)
{
    HostPlatform platform;
    platform.operatingSystem = operatingSystem;
    // The uname callback runs only when the build target is unknown, so usual builds start no
    // process.
    if (buildTarget) {
        platform.cpu = *buildTarget;
    } else if (const auto output = unameM()) {
        platform.cpu = cpuFromUname(*output);
    } else {
        platform.cpu = HostCpu::unknown;
    }
    return platform;
}

HostPlatform HostPlatform::detect()
{
    return detectWith(buildTargetCpu(), runUnameM, currentOperatingSystem());
}

bool SupportedDesktop::isAllowed(const HostPlatform &platform, bool allowAnyDesktop)
{
    // An unknown processor is refused first, so allowAnyDesktop cannot admit it.
    if (platform.cpu == HostCpu::unknown) {
        return false;
    }
    const bool supportedOs
        = platform.operatingSystem == QLatin1String("windows") || platform.operatingSystem == QLatin1String("macos");
    // With allowAnyDesktop a Linux build admits linux on x64; without it the same machine is
    // refused.
    return supportedOs || (allowAnyDesktop && platform.operatingSystem == HostPlatform::currentOperatingSystem());
}

bool SupportedDesktop::isAllowed()
{
    return isAllowed(HostPlatform::detect(), build::allowAnyDesktop);
}

} // namespace lms
