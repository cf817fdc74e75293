#!/usr/bin/env bash
# Regenerates every generated source and the committed sample PDF. Runs inside the build root.
set -euo pipefail
cd "$(dirname "$0")/.."
python3 tools/make_sample_pdf.py examples/sample.pdf
python3 tools/gen_unicode_tables.py extract
