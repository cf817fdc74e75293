/*
 * Per-page reads behind the Document methods: each turns one page of the parsed document into
 * Python dicts, lists, bytes or strings, or into JSON text. Most extract a text page first, with
 * the interpreter lock released through extract_released, then build the Python objects with the
 * lock held again. page_rect and the font basename read check the index themselves before
 * collecting the page box or fonts. Blocks keep their original index so sorting into reading order
 * changes only their order, never their numbers.
 */
#include "python_module/document_reads.h"

#include <stdexcept>
#include <vector>

#include "extract/image_xobject.h"
#include "extract/page_box.h"
#include "extract/page_extraction.h"
#include "extract/text_page_finish.h"
#include "pdf/document.h"
#include "pdf_fonts/page_font_vertical_metrics.h"
#include "python_module/page_dict.h"
#include "python_module/page_display_matrix.h"
#include "python_module/page_json.h"
#include "python_module/plain_text.h"
#include "python_module/python_values.h"
#include "python_module/reading_order.h"
#include "python_module/utf8_text.h"

namespace py = pybind11;

namespace PelPython {

namespace {

// Raises RuntimeError for any index outside 0 to page_count - 1; a 3-page document accepts 0, 1
// and 2.
void check_page_index(const PyPelDocument& self, std::int32_t page_index) {
  if (page_index < 0 || page_index >= self.page_count()) {
    throw std::runtime_error("page_index out of range");
  }
}

// Extracts the page with the interpreter lock released; an error leaves with the lock taken back.
PelExtract::PelTextPage extract_released(PyPelDocument& self, std::int32_t page_index,
                                         bool make_pictures = false) {
  // Pictures are made only for the JSON reads, which pass true.
  PelExtract::PelPageExtractionOptions options;
  options.make_pictures = make_pictures;
  py::gil_scoped_release release;
  return PelExtract::extract_text_page(*self.doc, page_index, options);
}

// Non-text blocks give an empty string; each line ends with a newline, so lines "ab" and "c" give
// "ab\nc\n".
std::string block_text(const PelExtract::PelBlockRecord& block) {
  std::string text;
  if (block.type != PelExtract::kTextBlock) return text;
  for (const PelExtract::PelLineRecord& line : block.lines) {
    // The spans of a line are consecutive runs of all its characters: its text is theirs in order.
    for (const PelExtract::PelCharRecord& ch : line.chars) append_code_point_utf8(text, ch.code_point);
    text.push_back('\n');
  }
  return text;
}

py::bytes image_stream_bytes(const PelExtract::PelImageXObject& image) {
  // A missing or empty stream gives empty bytes rather than None.
  if (!image.data || image.data->empty()) return py::bytes("", 0);
  return py::bytes(reinterpret_cast<const char*>(image.data->data()), image.data->size());
}

}  // namespace

// The rectangle starts at the origin and takes the crop box's size after the page display matrix
// is applied.
std::array<float, 4> document_page_rect(PyPelDocument& self, std::int32_t page_index) {
  check_page_index(self, page_index);
  const PelExtract::PelPageBox box = PelExtract::collect_page_box(*self.doc, page_index);
  const PelPoint size = displayed_page_size(box.crop_box, page_display_matrix(box));
  return {0.0f, 0.0f, size[0], size[1]};
}

std::string document_extract_text(PyPelDocument& self, std::int32_t page_index) {
  // Runs with the lock held; invalid UTF-8 in the page text is replaced rather than raised.
  const PelExtract::PelTextPage page = PelExtract::extract_text_page(*self.doc, page_index);
  return utf8_with_replacement(PelExtract::page_text_to_utf8(page));
}

py::dict document_get_page_font_basenames(PyPelDocument& self, std::int32_t page_index) {
  check_page_index(self, page_index);
  const PelExtract::FontVerticalMetricsMap fonts =
      PelExtract::collect_page_font_vertical_metrics(*self.doc, page_index);
  py::dict result;
  for (const auto& [name, metrics] : fonts) {
    // Fonts that ExtGState entries set have no resource name of their own.
    if (metrics.base_name.empty() || name.starts_with('\0')) continue;
    set_item(result, py_str_from_file_bytes(name), py_str_from_file_bytes(metrics.base_name));
  }
  return result;
}

std::string document_get_text_plain(PyPelDocument& self, std::int32_t page_index, bool sort) {
  // The whole read runs without the lock; the returned std::string becomes a Python str once the
  // lock is back.
  py::gil_scoped_release release;
  return page_text_plain(*self.doc, page_index, sort);
}

py::dict document_get_dict(PyPelDocument& self, std::int32_t page_index, bool sort) {
  const PelExtract::PelTextPage page = extract_released(self, page_index);
  return page_to_pydict(page, page_index, false, sort);
}

py::dict document_get_rawdict(PyPelDocument& self, std::int32_t page_index, bool sort) {
  const PelExtract::PelTextPage page = extract_released(self, page_index);
  return page_to_pydict(page, page_index, true, sort);
}

py::list document_get_blocks(PyPelDocument& self, std::int32_t page_index, bool sort) {
  const PelExtract::PelTextPage page = extract_released(self, page_index);
  const PelMatrix m = page_display_matrix(page);
  std::vector<IndexedBlock> blocks;
  blocks.reserve(page.blocks.size());
  // Each block keeps its position in the page, which becomes block_no even after sorting.
  for (std::size_t i = 0; i < page.blocks.size(); ++i) blocks.push_back({&page.blocks[i], i});
  if (sort) sort_reading_order(blocks, m);

  // The keys are built once and reused for every entry.
  const py::str bbox_key = py_str("bbox"), text_key = py_str("text");
  const py::str block_no_key = py_str("block_no"), type_key = py_str("type");
  // The list is made at its final length; PyList_SET_ITEM takes over the reference released from
  // each entry, and every slot is filled before the list is returned.
  py::object result = owned(PyList_New(static_cast<Py_ssize_t>(blocks.size())), kListNotMade);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const PelExtract::PelBlockRecord& block = *blocks[i].block;
    py::dict entry = py_dict();
    set_item(entry, bbox_key, py_box(transform_rect_bbox(block.bbox, m)));
    set_item(entry, text_key, py_str(block_text(block)));
    set_item(entry, block_no_key, owned(PyLong_FromUnsignedLongLong(blocks[i].index), kIntNotMade));
    // Text blocks get type 0, all others 1.
    set_item(entry, type_key, py_int(block.type == PelExtract::kTextBlock ? 0 : 1));
    PyList_SET_ITEM(result.ptr(), i, entry.release().ptr());
  }
  return py::reinterpret_steal<py::list>(result.release());
}

py::list document_get_images(PyPelDocument& self, std::int32_t page_index) {
  py::list result;
  std::shared_ptr<const PelExtract::ImageXObjectMap> images;
  {
    py::gil_scoped_release release;
    // Image collection runs without the lock; a null map gives an empty list.
    images = PelExtract::collect_page_image_xobjects(*self.doc, page_index);
  }
  if (!images) return result;
  for (const auto& [id, image] : *images) {
    py::dict entry;
    entry["id"] = py_str_from_file_bytes(id);
    entry["width"] = py::int_(image.width);
    entry["height"] = py::int_(image.height);
    entry["bpc"] = py::int_(image.bits_per_component);
    entry["colorspace"] = py_str_from_file_bytes(image.color_space);
    entry["filter"] = py_str_from_file_bytes(image.filter);
    entry["stream"] = image_stream_bytes(image);
    result.append(entry);
  }
  return result;
}

std::string document_get_json(PyPelDocument& self, std::int32_t page_index, bool include_chars,
                              bool sort) {
  const PelExtract::PelTextPage page = extract_released(self, page_index, true);
  return page_json_text(page, page_index, include_chars, sort);
}

std::string document_get_images_json(PyPelDocument& self, std::int32_t page_index) {
  const PelExtract::PelTextPage page = extract_released(self, page_index, true);
  // The page's JSON is built without chars and unsorted, then only its image blocks are kept and
  // dumped compactly.
  return dump_compact_json(image_blocks_json(page_to_json(page, page_index, false, false)));
}

}  // namespace PelPython
