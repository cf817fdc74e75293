#!/usr/bin/env bash
# Writes the small PDFs of tests/data/pdf/real with the producers of the build root (ghostscript,
# cairo through poppler, qpdf). Run inside the build root: scripts/in-env tools/make_real_pdf_fixtures.sh
set -euo pipefail
cd "$(dirname "$0")/.."
out=tests/data/pdf/real
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

{
  echo '%!PS'
  for page in 1 2 3; do
    echo "/Helvetica findfont 18 scalefont setfont 72 720 moveto (Ghostscript page $page) show"
    echo "/Times-Roman findfont 11 scalefont setfont 72 690 moveto (The quick brown fox jumps over the lazy dog.) show"
    echo "0.2 0.4 0.8 setrgbcolor 72 600 200 50 rectfill showpage"
  done
} > "$work/three.ps"
ps2pdf -dCompatibilityLevel=1.4 "$work/three.ps" "$out/ghostscript_3_pages.pdf"

# Type1 fonts embedded, and xshow, which ghostscript writes as TJ arrays with kerning numbers.
{
  echo '%!PS'
  echo '/Times-Roman findfont 11 scalefont setfont 72 700 moveto'
  echo '(The quick brown fox jumps over the lazy dog.) [5.5 5.3 4.9 2.75 5.5 5.5 3.06 4.88 5.5'
  echo ' 2.75 5.5 3.66 5.5 7.94 5.5 2.75 3.66 5.5 5.5 2.75 3.06 5.5 8.56 5.5 4.28 2.75 5.5 5.5'
  echo ' 4.88 3.66 2.75 3.06 5.5 4.88 2.75 3.06 4.88 4.88 5.5 2.75 5.5 5.5 5.5 2.75] xshow'
  echo '72 680 moveto (Kerned line: AV To Wa yo.) show showpage'
} > "$work/kerned.ps"
ps2pdf -dPDFSETTINGS=/prepress -dEmbedAllFonts=true "$work/kerned.ps" \
  "$out/ghostscript_type1_kerned.pdf"
pdftocairo -pdf "$out/ghostscript_3_pages.pdf" "$out/cairo_3_pages.pdf"
qpdf --object-streams=generate "$out/ghostscript_3_pages.pdf" "$out/qpdf_object_streams_3_pages.pdf"
qpdf --linearize --object-streams=generate "$out/cairo_3_pages.pdf" "$out/qpdf_linearized_3_pages.pdf"
qpdf --empty --pages "$out/ghostscript_3_pages.pdf" "$out/cairo_3_pages.pdf" 1 -- \
  "$out/qpdf_merged_4_pages.pdf"
