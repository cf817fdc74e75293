"""Shows what pellura_core does, as far as it is built: python3 examples/demo.py FILE.pdf"""
import os
import sys

import pellura_core


def main(path):
    print(pellura_core.__doc__)
    print(f"{path}: {os.path.getsize(path)} bytes")
    doc = pellura_core.Document(path)
    print(f"pages: {doc.page_count()}")

    editor = pellura_core.PdfiumEditorDoc(path)
    copy = pellura_core.PdfiumEditorDoc()
    copy.import_pages(editor, "1")
    copy.import_pages(editor, "")
    saved = copy.save()
    print(f"PdfiumEditorDoc: page 1 put in front of all pages, saved as {len(saved)} bytes")
    editor.close()
    copy.close()


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "sample.pdf"))
