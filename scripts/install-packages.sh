#!/usr/bin/env bash
# Installs those of the given Debian packages that are missing (as root, or through sudo). Updates the package lists
# only when something has to be installed, so it is quick when everything is there.
set -euo pipefail
missing=()
for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
((${#missing[@]})) || exit 0
# On the standard error stream, which callers that keep their output quiet still show.
echo "Installing ${#missing[@]} Debian packages (${missing[*]}): a few minutes on a new machine" >&2
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
