#!/usr/bin/env bash
# Extracts every text the client marks for translation into <pot> and fails when po/sw.po lacks
# one, leaves one untranslated or fuzzy, or does not compile.
#   po/check-catalogue.sh [pot]     (default: a temporary file)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
pot="${1:-}"
if [ -z "$pot" ]; then
  pot="$(mktemp --suffix=.pot)"
  trap 'rm -f "$pot"' EXIT
fi
cd "$here"
sources() { find src -name '*.cpp' -o -name '*.hpp' | LC_ALL=C sort; }
xgettext --from-code=UTF-8 --language=C++ --package-name=quillhaven --output="$pot" \
  --keyword=_ --keyword=N_ --keyword=C_:1c,2 --keyword=NC_:1c,2 --keyword=ngettext_:1,2 --keyword=NP_:1,2 \
  --add-comments=TRANSLATORS: --sort-by-file $(sources)
status=0
# Texts put straight on a widget without the catalogue: names (the product's, the languages'),
# addresses and URLs excepted.
untranslated_widgets="$(grep -rnE '(set_label|set_text|set_title|set_placeholder_text|set_tooltip_text|set_markup|property_title\(\) =)\("[^"]*[A-Za-z]{2}|setAccessible\([^,]+, "[A-Za-z]|make_managed<Gtk::(Label|Button|CheckButton|RadioButton|LinkButton|ToggleButton|MenuItem)>\("[A-Za-z]' \
  --include='*.cpp' src | grep -vE '\("(Quillhaven|English|Kiswahili)"\)|, "Quillhaven",|"[^"]*(@|://)[^"]*"' || true)"
if [ -n "$untranslated_widgets" ]; then
  echo "Shown texts that do not go through _():" >&2
  echo "$untranslated_widgets" >&2
  status=1
fi
msgfmt --check --output-file=/dev/null po/sw.po || status=1
missing="$(msgcmp po/sw.po "$pot" 2>&1)" || {
  echo "po/sw.po lacks texts the client shows (run po/update-catalogue.sh, then translate them):" >&2
  echo "$missing" | head -40 >&2
  status=1
}
fuzzy="$(msgattrib --only-fuzzy --no-obsolete po/sw.po | grep -c '^msgid ' || true)"
untranslated="$(msgattrib --untranslated --no-obsolete po/sw.po | grep -c '^msgid ' || true)"
if [ "$fuzzy" != 0 ] || [ "$untranslated" != 0 ]; then
  echo "po/sw.po has $fuzzy fuzzy and $untranslated untranslated entries (msgattrib --only-fuzzy / --untranslated po/sw.po)" >&2
  status=1
fi
exit "$status"
