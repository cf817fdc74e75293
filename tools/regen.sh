#!/usr/bin/env bash
# Regenerates every generated source and the committed sample PDF. Runs inside the build root.
set -euo pipefail
cd "$(dirname "$0")/.."
python3 tools/make_sample_pdf.py examples/sample.pdf
python3 tools/gen_unicode_tables.py extract
python3 tools/gen_glyph_list.py pdf_fonts/data/glyph_list_data.cpp
python3 tools/gen_encodings.py pdf_fonts/data/standard_encodings_data.cpp
python3 tools/gen_builtin_cmaps.py pdf_fonts/data/builtin_cmaps_data.cpp
python3 tools/gen_cid_cmaps.py pdf_fonts/data/cid_cmaps_data.cpp
python3 tools/gen_sans_default_widths.py
python3 tools/make_font_fixtures.py
