// Small documents for the redaction tests: pages of text in a font whose glyphs are all half an em
// wide, optionally rotated, optionally drawing a form with text of its own.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pdf/document.h"
#include "tests/engine/support/pdf_writer.h"
#include "tests/engine/support/written_document.h"

namespace PelTest {

struct RedactPageSpec {
  RedactPageSpec(std::string page_content, int page_rotate = 0, std::string form = {})
      : content(std::move(page_content)), rotate(page_rotate), form_content(std::move(form)) {}

  std::string content;  // the page's content stream
  int rotate = 0;
  std::string form_content;  // a form /Fm1 with this content when not empty
  int form_number = 0;       // filled in by the builder
};

inline std::string redaction_document(std::vector<RedactPageSpec>& pages) {
  PdfWriter writer;
  writer.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.set(3,
             "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 90 "
             "/Widths [" + [] {
               std::string widths;
               for (int c = 32; c <= 90; ++c) widths += "500 ";
               return widths;
             }() + "] >>");
  std::string kids;
  for (RedactPageSpec& spec : pages) {
    const int page = writer.next_number();
    const int content = page + 1;
    std::string xobjects;
    if (!spec.form_content.empty()) {
      spec.form_number = page + 2;
      xobjects = " /XObject << /Fm1 " + std::to_string(spec.form_number) + " 0 R >>";
    }
    writer.set(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate " +
                         std::to_string(spec.rotate) + " /Resources << /Font << /F1 3 0 R >>" +
                         xobjects + " >> /Contents " + std::to_string(content) + " 0 R >>");
    writer.set_stream(content, "", spec.content, !spec.content.empty());
    if (spec.form_number > 0)
      writer.set_stream(spec.form_number,
                        "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font "
                        "<< /F1 3 0 R >> >>",
                        spec.form_content, true);
    kids += std::to_string(page) + " 0 R ";
  }
  writer.set(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) +
                    " >>");
  writer.root = 1;
  return writer.build();
}


}  // namespace PelTest
