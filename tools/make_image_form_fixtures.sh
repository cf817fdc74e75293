#!/usr/bin/env bash
# Writes tests/data/pdf/real/pdftex_jpegs_in_forms.pdf: pdfTeX drawing four 200 x 200 JPEGs
# (written by ghostscript's jpeg device) through four form XObjects, each form drawn eight times
# on one page. TeX Live is installed into the build root here when missing; CI needs only the
# committed PDF. Run inside the build root: scripts/in-env tools/make_image_form_fixtures.sh
set -euo pipefail
cd "$(dirname "$0")/.."
out=tests/data/pdf/real
if ! command -v pdftex >/dev/null; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends texlive-base
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

colours=("0.8 0.1 0.1" "0.1 0.6 0.2" "0.1 0.2 0.8" "0.9 0.7 0.1")
for k in 0 1 2 3; do
  printf '%%!PS\n%s setrgbcolor 0 0 200 200 rectfill 1 setgray 40 40 %d 120 rectfill showpage\n' \
    "${colours[$k]}" $((30 + 20 * k)) > "$work/im$k.ps"
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=jpeg -r72 -g200x200 -sOutputFile="$work/im$k.jpg" \
    "$work/im$k.ps"
done

cat > "$work/forms.tex" <<'TEX'
\pdfcompresslevel=9
\pdfinfoomitdate=1
\pdftrailerid{}
\pdfsuppressptexinfo=-1
\nopagenumbers
\hsize=7in \vsize=9in \parindent=0pt
\def\makeform#1#2{\pdfximage width 0.8in {#2}%
  \setbox0=\hbox{\pdfrefximage\pdflastximage}\pdfxform0 \edef#1{\the\pdflastxform}}
\makeform\fa{im0.jpg}\makeform\fb{im1.jpg}\makeform\fc{im2.jpg}\makeform\fd{im3.jpg}
\def\row#1{\hbox{\pdfrefxform#1\pdfrefxform#1\pdfrefxform#1\pdfrefxform#1%
  \pdfrefxform#1\pdfrefxform#1\pdfrefxform#1\pdfrefxform#1}}
\row\fa\row\fb\row\fc\row\fd
\bye
TEX
(cd "$work" && SOURCE_DATE_EPOCH=0 FORCE_SOURCE_DATE=1 pdftex -interaction=nonstopmode forms.tex >/dev/null)
cp "$work/forms.pdf" "$out/pdftex_jpegs_in_forms.pdf"
