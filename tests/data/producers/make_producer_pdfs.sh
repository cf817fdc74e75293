#!/usr/bin/env bash
# Remakes the real-producer fixtures beside this script: latex.pdf from latex.tex with pdflatex
# (Type1 fonts, TeX Live) and office.pdf from office.fodt with LibreOffice (TrueType subsets of
# DejaVu). Needs texlive-latex-base, texlive-fonts-recommended, libreoffice-writer-nogui and
# fonts-dejavu; they are not part of the build root, so this runs wherever they are installed.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp latex.tex office.fodt "$work"
(cd "$work" && pdflatex -interaction=nonstopmode latex.tex >/dev/null)
(cd "$work" && soffice --headless --convert-to pdf office.fodt >/dev/null)
cp "$work/latex.pdf" "$work/office.pdf" .
