#!/usr/bin/env bash
# Remakes the real-producer fixtures beside this script: latex.pdf from latex.tex with pdflatex
# (Type1 fonts, TeX Live), office.pdf from office.fodt with LibreOffice (TrueType subsets of
# DejaVu), indic.pdf from indic.fodt (Hindi and Gujarati in Noto Sans; LibreOffice 26.8
# wraps each shaped cluster in a span of its own with /ActualText, 7.4 only a few of them) and
# pointed.pdf from pointed.fodt (Hebrew with niqqud in Noto Serif Hebrew, Arabic with harakat in
# Noto Naskh Arabic; each letter with its marks in a span of its own, drawn marks first).
# Needs texlive-latex-base, texlive-fonts-recommended, libreoffice-writer-nogui, fonts-dejavu and
# fonts-noto-core; the build root has all but TeX, so this runs wherever they are installed.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp latex.tex office.fodt indic.fodt pointed.fodt "$work"
(cd "$work" && pdflatex -interaction=nonstopmode latex.tex >/dev/null)
(cd "$work" && soffice --headless --convert-to pdf office.fodt indic.fodt pointed.fodt >/dev/null)
cp "$work/latex.pdf" "$work/office.pdf" "$work/indic.pdf" "$work/pointed.pdf" .
