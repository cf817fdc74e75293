#!/usr/bin/env bash
# Builds the wheel, installs it into an empty folder and runs the smoke test from /, with nothing
# but that folder on the Python path. Runs inside the build root, after the in-repository build
# (make test-wheel), whose module gives the reference readings.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
cd "$repo"

dist=build-wheel/dist
rm -rf "$dist"
python3 -m pip wheel -q --no-build-isolation --no-deps -w "$dist" .
wheel=$(ls "$dist"/pellura_core-*.whl)

site=$(mktemp -d)
trap 'rm -rf "$site"' EXIT
python3 -m pip install -q --root-user-action=ignore --no-deps --no-index --target "$site" "$wheel"

sample="$repo/examples/sample.pdf"
reference="$repo/build-wheel/smoke_reference.json"
env PYTHONPATH="$repo/build/python" python3 tests/wheel/smoke_test.py \
  --write-reference "$reference" "$sample"
cd /
env PYTHONPATH="$site" python3 -P "$repo/tests/wheel/smoke_test.py" \
  --reference "$reference" --module-dir "$site" "$sample"
