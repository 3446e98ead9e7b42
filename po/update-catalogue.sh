#!/usr/bin/env bash
# Brings po/sw.po up to the texts in the sources: new texts arrive untranslated, changed ones fuzzy.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
pot="$(mktemp --suffix=.pot)"
"$here/po/check-catalogue.sh" "$pot" >/dev/null 2>&1 || true
msgmerge --quiet --update --backup=none --no-wrap "$here/po/sw.po" "$pot"
rm -f "$pot"
