#!/usr/bin/env bash
# Installs the Debian 12 packages Tellaro needs to build, run and test, skipping those
# already present. Uses sudo when not run as root.
set -euo pipefail

packages=(
  g++ make cmake pkg-config
  qt6-base-dev qt6-translations-l10n
  libsqlite3-dev libxlsxwriter-dev
  fonts-wqy-microhei
  libzip-dev
  libicu-dev
  qtkeychain-qt6-dev radicale
  python3 python3-openpyxl python3-vobject
  dpkg-dev file lintian appstream desktop-file-utils
  clang libclang-rt-14-dev libfuzzer-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
