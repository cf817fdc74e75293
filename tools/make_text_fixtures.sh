#!/usr/bin/env bash
# Writes the small PDFs of tests/data/pdf/text, each showing a font or text set-up whose text lives
# somewhere other than a ToUnicode CMap: pdfTeX with Computer Modern and no ToUnicode (TeX Live is
# installed into the build root here when missing; CI needs only the committed PDFs), and the
# files of make_text_fixtures.py (tiny fontTools programs, CJK CMaps, ligature names, bidi lines).
# Run inside the build root: scripts/in-env tools/make_text_fixtures.sh
set -euo pipefail
cd "$(dirname "$0")/.."
out=tests/data/pdf/text
mkdir -p "$out"
if ! command -v pdftex >/dev/null; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends texlive-base
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Computer Modern Type1 fonts without ToUnicode: every code's meaning is in the font program's
# built-in encoding (code 12 is "fi", 92 "quotedblleft", 123 "endash").
cat > "$work/pdftex_cm.tex" <<'TEX'
\pdfgentounicode=0
\pdfcompresslevel=9
\pdfinfoomitdate=1
\pdftrailerid{}
\pdfsuppressptexinfo=-1
\nopagenumbers
\hsize=6in
embedded file office effect ``quoted'' -- range --- dash fluffy affluent
\bye
TEX
(cd "$work" && SOURCE_DATE_EPOCH=0 FORCE_SOURCE_DATE=1 pdftex -interaction=nonstopmode pdftex_cm.tex >/dev/null)
cp "$work/pdftex_cm.pdf" "$out/pdftex_cm_no_tounicode.pdf"

python3 tools/make_text_fixtures.py "$out"
