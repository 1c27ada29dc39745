#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the client and the tests need.
# Does nothing when everything is already there, so every other script can call it.
set -euo pipefail
pkgs=(build-essential cmake ninja-build pkg-config
      qt6-base-dev libgl-dev libsqlite3-dev libpq-dev sqlite3
      libgtest-dev libgmock-dev googletest libbenchmark-dev
      xvfb xauth poppler-utils libxml2-utils
      openbox x11-utils xdotool
      postgresql-15 postgresql-plperl-15)
# The server's native log-on hash is built against the server's headers and OpenSSL.
pkgs+=(postgresql-server-dev-15 libssl-dev)
# The tool bars' pictures: Adwaita's full-colour PNG icons (no image plugin needed).
pkgs+=(adwaita-icon-theme)
# Arial's metrics for the printed reports: Liberation Sans stands in for it.
pkgs+=(fonts-liberation2)
# The coming days' bar chart (its CMake package needs the OpenGL module's).
pkgs+=(qt6-charts-dev libqt6opengl6-dev)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
