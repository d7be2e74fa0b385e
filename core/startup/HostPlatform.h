#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace lms {

enum class HostCpu { arm64, x64, unknown };

// The computer the program runs on: the OS's lower-case identifier and the processor family.
struct HostPlatform {
    QString operatingSystem;
    HostCpu cpu = HostCpu::unknown;

    // Processor family from the build target, else from `uname -m`.
    static HostPlatform detect();

    // The pieces of detect(), injectable so that every branch is testable on one machine.
    // `runUnameM` answers the command's standard output, or none when it cannot be run.
    static HostPlatform detectWith(std::optional<HostCpu> buildTarget,
                                   const std::function<std::optional<QString>()> &runUnameM,
                                   const QString &operatingSystem);

    // The family named by the output of `uname -m`.
    static HostCpu cpuFromUname(const QString &output);

    // This build's processor family, when the compiler says it is one we know.
    static std::optional<HostCpu> buildTargetCpu();

    // "macos", "windows", "linux", or the kernel's name for other systems.
    static QString currentOperatingSystem();
};

namespace SupportedDesktop {

// Windows or macOS on a known processor family. `allowAnyDesktop` (development builds only)
// also admits the build machine's own operating system.
bool isAllowed(const HostPlatform &platform, bool allowAnyDesktop);

// The gate for this process, with this build's settings.
bool isAllowed();

} // namespace SupportedDesktop

} // namespace lms
