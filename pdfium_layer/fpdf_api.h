// Declarations of the pdfium C API functions this project calls. pdfium is linked from the
// libpdfium.so build that the build root installs, which ships without C headers; every
// signature here matches the library's exported ABI.
#pragma once

#include <cstddef>

extern "C" {

typedef struct fpdf_document_t__* FPDF_DOCUMENT;
typedef struct fpdf_page_t__* FPDF_PAGE;
typedef struct fpdf_bitmap_t__* FPDF_BITMAP;
typedef struct fpdf_pageobject_t__* FPDF_PAGEOBJECT;
typedef const struct fpdf_pathsegment_t* FPDF_PATHSEGMENT;

typedef int FPDF_BOOL;
typedef unsigned long FPDF_DWORD;
typedef const char* FPDF_STRING;
typedef const char* FPDF_BYTESTRING;

typedef struct _FS_MATRIX_ {
  float a;
  float b;
  float c;
  float d;
  float e;
  float f;
} FS_MATRIX;

typedef struct FPDF_FILEWRITE_ {
  int version;
  int (*WriteBlock)(struct FPDF_FILEWRITE_* self, const void* data, unsigned long size);
} FPDF_FILEWRITE;

// Bitmap formats.
#define FPDFBitmap_BGRA 4
#define FPDFBitmap_BGRA_Premul 5

// Rendering flags.
#define FPDF_ANNOT 0x01
#define FPDF_NO_CATCH 0x100

// Page object types and path segment types.
#define FPDF_PAGEOBJ_PATH 2
#define FPDF_SEGMENT_LINETO 0
#define FPDF_SEGMENT_BEZIERTO 1
#define FPDF_SEGMENT_MOVETO 2
#define FPDF_FILLMODE_NONE 0

// fpdfview.h
void FPDF_InitLibrary();
void FPDF_DestroyLibrary();
FPDF_DOCUMENT FPDF_LoadDocument(FPDF_STRING file_path, FPDF_BYTESTRING password);
FPDF_DOCUMENT FPDF_LoadMemDocument64(const void* data_buf, size_t size, FPDF_BYTESTRING password);
unsigned long FPDF_GetLastError();
void FPDF_CloseDocument(FPDF_DOCUMENT document);
int FPDF_GetPageCount(FPDF_DOCUMENT document);
FPDF_PAGE FPDF_LoadPage(FPDF_DOCUMENT document, int page_index);
void FPDF_ClosePage(FPDF_PAGE page);
float FPDF_GetPageWidthF(FPDF_PAGE page);
float FPDF_GetPageHeightF(FPDF_PAGE page);
void FPDF_RenderPageBitmap(FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y,
                           int size_x, int size_y, int rotate, int flags);
FPDF_BITMAP FPDFBitmap_CreateEx(int width, int height, int format, void* first_scan, int stride);
FPDF_BOOL FPDFBitmap_FillRect(FPDF_BITMAP bitmap, int left, int top, int width, int height,
                              FPDF_DWORD color);
int FPDFBitmap_GetFormat(FPDF_BITMAP bitmap);
void* FPDFBitmap_GetBuffer(FPDF_BITMAP bitmap);
int FPDFBitmap_GetStride(FPDF_BITMAP bitmap);
void FPDFBitmap_Destroy(FPDF_BITMAP bitmap);

// fpdf_edit.h
FPDF_DOCUMENT FPDF_CreateNewDocument();
int FPDFPage_CountObjects(FPDF_PAGE page);
FPDF_PAGEOBJECT FPDFPage_GetObject(FPDF_PAGE page, int index);
FPDF_BOOL FPDFPage_RemoveObject(FPDF_PAGE page, FPDF_PAGEOBJECT page_object);
FPDF_BOOL FPDFPage_InsertObject(FPDF_PAGE page, FPDF_PAGEOBJECT page_object);
FPDF_BOOL FPDFPage_GenerateContent(FPDF_PAGE page);
void FPDFPageObj_Destroy(FPDF_PAGEOBJECT page_object);
int FPDFPageObj_GetType(FPDF_PAGEOBJECT page_object);
FPDF_BOOL FPDFPageObj_GetBounds(FPDF_PAGEOBJECT page_object, float* left, float* bottom,
                                float* right, float* top);
FPDF_BOOL FPDFPageObj_GetMatrix(FPDF_PAGEOBJECT page_object, FS_MATRIX* matrix);
void FPDFPageObj_Transform(FPDF_PAGEOBJECT page_object, double a, double b, double c, double d,
                           double e, double f);
FPDF_BOOL FPDFPageObj_GetFillColor(FPDF_PAGEOBJECT page_object, unsigned int* r, unsigned int* g,
                                   unsigned int* b, unsigned int* a);
FPDF_BOOL FPDFPageObj_GetStrokeColor(FPDF_PAGEOBJECT page_object, unsigned int* r,
                                     unsigned int* g, unsigned int* b, unsigned int* a);
FPDF_BOOL FPDFPageObj_GetStrokeWidth(FPDF_PAGEOBJECT page_object, float* width);
int FPDFPageObj_GetLineCap(FPDF_PAGEOBJECT page_object);
int FPDFPageObj_GetLineJoin(FPDF_PAGEOBJECT page_object);
FPDF_BOOL FPDFPageObj_GetDashPhase(FPDF_PAGEOBJECT page_object, float* phase);
int FPDFPageObj_GetDashCount(FPDF_PAGEOBJECT page_object);
FPDF_BOOL FPDFPageObj_GetDashArray(FPDF_PAGEOBJECT page_object, float* dash_array,
                                   size_t dash_count);
FPDF_PAGEOBJECT FPDFPageObj_NewImageObj(FPDF_DOCUMENT document);
FPDF_BOOL FPDFImageObj_SetBitmap(FPDF_PAGE* pages, int count, FPDF_PAGEOBJECT image_object,
                                 FPDF_BITMAP bitmap);
int FPDFPath_CountSegments(FPDF_PAGEOBJECT path);
FPDF_PATHSEGMENT FPDFPath_GetPathSegment(FPDF_PAGEOBJECT path, int index);
FPDF_BOOL FPDFPath_GetDrawMode(FPDF_PAGEOBJECT path, int* fillmode, FPDF_BOOL* stroke);
FPDF_BOOL FPDFPathSegment_GetPoint(FPDF_PATHSEGMENT segment, float* x, float* y);
int FPDFPathSegment_GetType(FPDF_PATHSEGMENT segment);
FPDF_BOOL FPDFPathSegment_GetClose(FPDF_PATHSEGMENT segment);

// fpdf_ppo.h
FPDF_BOOL FPDF_ImportPages(FPDF_DOCUMENT dest_doc, FPDF_DOCUMENT src_doc,
                           FPDF_BYTESTRING pagerange, int index);

// fpdf_save.h
FPDF_BOOL FPDF_SaveAsCopy(FPDF_DOCUMENT document, FPDF_FILEWRITE* file_write, FPDF_DWORD flags);

}  // extern "C"
