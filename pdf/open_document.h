// Opening a document from a path or from bytes: PelPdfDocument::open_from_file and
// PelPdfDocument::open_from_bytes (pdf/document.h).
#pragma once

#include "pdf/document.h"
