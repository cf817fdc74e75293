// Declarations of the pdfium C API functions this project calls. pdfium is linked from the
// libpdfium.so build that the build root installs, which ships without C headers; every
// signature here matches the library's exported ABI.
#pragma once

#include <cstddef>

extern "C" {

typedef struct fpdf_document_t__* FPDF_DOCUMENT;

void FPDF_InitLibrary();
void FPDF_DestroyLibrary();
FPDF_DOCUMENT FPDF_CreateNewDocument();
void FPDF_CloseDocument(FPDF_DOCUMENT document);
int FPDF_GetPageCount(FPDF_DOCUMENT document);

}  // extern "C"
