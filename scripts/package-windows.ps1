# Windows: the GUI program and its installer. Builds the `release` preset, gathers the program,
# the App library and libmpv-2.dll in one folder (player/engine/MpvLibrary opens libmpv from beside
# the program), deploys Qt into it (windeployqt: libraries, QML modules, plug-ins), adds Qt's
# Persian translations and makes the NSIS installer with CPack.
# Needs Visual Studio's C++ tools, Qt 6.4+ with qcoro and qtkeychain (vcpkg or the Qt installer;
# qt6keychain.dll on PATH), libmpv-2.dll (on PATH or under CMAKE_PREFIX_PATH), ImageMagick,
# librsvg's rsvg-convert, NSIS, CMake and Ninja.
# Usage: scripts/package-windows.ps1 [-CMakeArgs @('-DLMS_API_BASE_URL=https://...', ...)]
param([string[]]$CMakeArgs = @())
$ErrorActionPreference = 'Stop'
$root = Split-Path -Parent $PSScriptRoot
Set-Location $root

function Invoke-Checked([string]$Program, [string[]]$Arguments) {
    & $Program @Arguments
    if ($LASTEXITCODE -ne 0) { throw "$Program failed ($LASTEXITCODE)" }
}

Invoke-Checked cmake (@('--preset', 'release') + $CMakeArgs)
Invoke-Checked cmake @('--build', '--preset', 'release')

$build = Join-Path $root 'build/release'
$deploy = Join-Path $build 'deploy'
if (Test-Path $deploy) { Remove-Item -Recurse -Force $deploy }
New-Item -ItemType Directory -Path $deploy | Out-Null
Copy-Item (Join-Path $build 'host/Tarnik_LMS.exe') $deploy
Copy-Item (Join-Path $build 'app/App.dll') $deploy
$mpv = Join-Path $build 'host/libmpv-2.dll'
if (-not (Test-Path $mpv)) { throw "libmpv-2.dll was not copied beside the program: put it on PATH and configure again" }
Copy-Item $mpv $deploy
# The keychain library (QtKeychain) that holds the vault key; windeployqt brings only Qt's own.
$keychain = $env:PATH -split ';' | Where-Object { $_ } | ForEach-Object { Join-Path $_ 'qt6keychain.dll' } |
    Where-Object { Test-Path $_ } | Select-Object -First 1
if (-not $keychain) { throw "qt6keychain.dll is not on PATH" }
Copy-Item $keychain $deploy

$qtBin = Split-Path -Parent (Get-Command qtpaths).Source
Invoke-Checked (Join-Path $qtBin 'windeployqt.exe') @('--release', '--no-translations', '--qmldir', 'app', '--qmldir', 'ui',
    '--qmldir', 'player', (Join-Path $deploy 'Tarnik_LMS.exe'))

# Qt's own Persian texts for the standard components, under the names the program loads.
$qtTranslations = (& qtpaths --query QT_INSTALL_TRANSLATIONS).Trim()
$translations = New-Item -ItemType Directory -Force -Path (Join-Path $deploy 'translations')
foreach ($catalog in 'qtbase', 'qtdeclarative', 'qtmultimedia') {
    Copy-Item (Join-Path $qtTranslations "${catalog}_fa.qm") $translations
}

Push-Location $build
try {
    Get-ChildItem 'packages/*.exe' -ErrorAction SilentlyContinue | Remove-Item
    Invoke-Checked cpack @('-G', 'NSIS')
} finally {
    Pop-Location
}
Get-ChildItem (Join-Path $build 'packages/*.exe') | ForEach-Object { $_.FullName }
