// The pdfium C API functions this project calls, with their types. pdfium comes as the
// libpdfium.so build that the build root installs and the module ships, without C headers; every
// signature here matches the library's exported ABI. The library is not linked: it exports its own
// operator new and delete, FreeType and C++ runtime, which would take the place of this program's
// own. It is loaded into a scope of its own (pdfium_library.h) and called through the table below.
#pragma once

#include <cstddef>
#include <ctime>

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

// Progressive rendering: the caller's pause check, and the states a render reports.
typedef struct _IFSDK_PAUSE {
  int version;
  FPDF_BOOL (*NeedToPauseNow)(struct _IFSDK_PAUSE* self);
  void* user;
} IFSDK_PAUSE;
#define FPDF_RENDER_TOBECONTINUED 1
#define FPDF_RENDER_DONE 2

// Bitmap formats.
#define FPDFBitmap_BGRA 4
#define FPDFBitmap_BGRA_Premul 5

// Rendering flags.
#define FPDF_ANNOT 0x01
#define FPDF_REVERSE_BYTE_ORDER 0x10
#define FPDF_NO_CATCH 0x100

// Page object types and path segment types.
#define FPDF_PAGEOBJ_PATH 2
#define FPDF_SEGMENT_LINETO 0
#define FPDF_SEGMENT_BEZIERTO 1
#define FPDF_SEGMENT_MOVETO 2
#define FPDF_FILLMODE_NONE 0

}  // extern "C"

// X(return type, name, (parameters)) for every function of the table.
#define PEL_FPDF_FUNCTIONS(X) \
  X(void, FPDF_InitLibrary, ()) \
  X(void, FPDF_DestroyLibrary, ()) \
  X(FPDF_DOCUMENT, FPDF_LoadDocument, (FPDF_STRING file_path, FPDF_BYTESTRING password)) \
  X(FPDF_DOCUMENT, FPDF_LoadMemDocument64, (const void* data_buf, size_t size, \
      FPDF_BYTESTRING password)) \
  X(unsigned long, FPDF_GetLastError, ()) \
  X(void, FPDF_CloseDocument, (FPDF_DOCUMENT document)) \
  X(int, FPDF_GetPageCount, (FPDF_DOCUMENT document)) \
  X(FPDF_PAGE, FPDF_LoadPage, (FPDF_DOCUMENT document, int page_index)) \
  X(void, FPDF_ClosePage, (FPDF_PAGE page)) \
  X(float, FPDF_GetPageWidthF, (FPDF_PAGE page)) \
  X(float, FPDF_GetPageHeightF, (FPDF_PAGE page)) \
  X(int, FPDFPage_GetRotation, (FPDF_PAGE page)) \
  X(void, FPDF_RenderPageBitmap, (FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y, \
      int size_x, int size_y, int rotate, int flags)) \
  X(int, FPDF_RenderPageBitmap_Start, (FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, \
      int start_y, int size_x, int size_y, int rotate, int flags, IFSDK_PAUSE* pause)) \
  X(int, FPDF_RenderPage_Continue, (FPDF_PAGE page, IFSDK_PAUSE* pause)) \
  X(void, FPDF_RenderPage_Close, (FPDF_PAGE page)) \
  X(FPDF_BITMAP, FPDFBitmap_CreateEx, (int width, int height, int format, void* first_scan, \
      int stride)) \
  X(FPDF_BOOL, FPDFBitmap_FillRect, (FPDF_BITMAP bitmap, int left, int top, int width, \
      int height, FPDF_DWORD color)) \
  X(int, FPDFBitmap_GetFormat, (FPDF_BITMAP bitmap)) \
  X(void*, FPDFBitmap_GetBuffer, (FPDF_BITMAP bitmap)) \
  X(int, FPDFBitmap_GetStride, (FPDF_BITMAP bitmap)) \
  X(void, FPDFBitmap_Destroy, (FPDF_BITMAP bitmap)) \
  X(FPDF_DOCUMENT, FPDF_CreateNewDocument, ()) \
  X(void, FSDK_SetTimeFunction, (time_t (*function)())) \
  X(int, FPDFPage_CountObjects, (FPDF_PAGE page)) \
  X(FPDF_PAGEOBJECT, FPDFPage_GetObject, (FPDF_PAGE page, int index)) \
  X(FPDF_BOOL, FPDFPage_RemoveObject, (FPDF_PAGE page, FPDF_PAGEOBJECT page_object)) \
  X(FPDF_BOOL, FPDFPage_InsertObject, (FPDF_PAGE page, FPDF_PAGEOBJECT page_object)) \
  X(FPDF_BOOL, FPDFPage_GenerateContent, (FPDF_PAGE page)) \
  X(void, FPDFPageObj_Destroy, (FPDF_PAGEOBJECT page_object)) \
  X(int, FPDFPageObj_GetType, (FPDF_PAGEOBJECT page_object)) \
  X(FPDF_BOOL, FPDFPageObj_GetBounds, (FPDF_PAGEOBJECT page_object, float* left, float* bottom, \
      float* right, float* top)) \
  X(FPDF_BOOL, FPDFPageObj_GetMatrix, (FPDF_PAGEOBJECT page_object, FS_MATRIX* matrix)) \
  X(void, FPDFPageObj_Transform, (FPDF_PAGEOBJECT page_object, double a, double b, double c, \
      double d, double e, double f)) \
  X(FPDF_BOOL, FPDFPageObj_GetFillColor, (FPDF_PAGEOBJECT page_object, unsigned int* r, \
      unsigned int* g, unsigned int* b, unsigned int* a)) \
  X(FPDF_BOOL, FPDFPageObj_GetStrokeColor, (FPDF_PAGEOBJECT page_object, unsigned int* r, \
      unsigned int* g, unsigned int* b, unsigned int* a)) \
  X(FPDF_BOOL, FPDFPageObj_GetStrokeWidth, (FPDF_PAGEOBJECT page_object, float* width)) \
  X(int, FPDFPageObj_GetLineCap, (FPDF_PAGEOBJECT page_object)) \
  X(int, FPDFPageObj_GetLineJoin, (FPDF_PAGEOBJECT page_object)) \
  X(FPDF_BOOL, FPDFPageObj_GetDashPhase, (FPDF_PAGEOBJECT page_object, float* phase)) \
  X(int, FPDFPageObj_GetDashCount, (FPDF_PAGEOBJECT page_object)) \
  X(FPDF_BOOL, FPDFPageObj_GetDashArray, (FPDF_PAGEOBJECT page_object, float* dash_array, \
      size_t dash_count)) \
  X(FPDF_PAGEOBJECT, FPDFPageObj_NewImageObj, (FPDF_DOCUMENT document)) \
  X(FPDF_BOOL, FPDFImageObj_SetBitmap, (FPDF_PAGE* pages, int count, \
      FPDF_PAGEOBJECT image_object, FPDF_BITMAP bitmap)) \
  X(int, FPDFPath_CountSegments, (FPDF_PAGEOBJECT path)) \
  X(FPDF_PATHSEGMENT, FPDFPath_GetPathSegment, (FPDF_PAGEOBJECT path, int index)) \
  X(FPDF_BOOL, FPDFPath_GetDrawMode, (FPDF_PAGEOBJECT path, int* fillmode, FPDF_BOOL* stroke)) \
  X(FPDF_BOOL, FPDFPathSegment_GetPoint, (FPDF_PATHSEGMENT segment, float* x, float* y)) \
  X(int, FPDFPathSegment_GetType, (FPDF_PATHSEGMENT segment)) \
  X(FPDF_BOOL, FPDFPathSegment_GetClose, (FPDF_PATHSEGMENT segment)) \
  X(FPDF_BOOL, FPDF_ImportPages, (FPDF_DOCUMENT dest_doc, FPDF_DOCUMENT src_doc, \
      FPDF_BYTESTRING pagerange, int index)) \
  X(FPDF_BOOL, FPDF_SaveAsCopy, (FPDF_DOCUMENT document, FPDF_FILEWRITE* file_write, \
      FPDF_DWORD flags))

namespace PelPdfium {

struct FpdfFunctions {
#define PEL_FPDF_MEMBER(result, name, parameters) result(*name) parameters = nullptr;
  PEL_FPDF_FUNCTIONS(PEL_FPDF_MEMBER)
#undef PEL_FPDF_MEMBER
};

// The functions of the loaded library; every member is null until load_pdfium_library succeeds
// (pdfium_library.h), and callers enter pdfium only once ensure_pdfium_started has said yes.
const FpdfFunctions& fpdf();

}  // namespace PelPdfium
