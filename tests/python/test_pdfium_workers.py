"""pdfium runs in worker processes: a call past the worker's address space or its time ends that
worker alone and raises MemoryError or TimeoutError naming the page and the limit; a worker ended
by a signal raises RuntimeError naming it; the next call gets a new worker, and nothing of the
failed ones stays held in the calling process. Every case runs in a child interpreter with a hang
guard."""
import pytest

from child_interpreter import child_result, sanitized

HANG_GUARD = 120  # seconds; the calls end far sooner

# Shared by the children: the fixtures, and a render's outcome as text.
PRELUDE = """
    import hashlib, json, os, re, signal, sys, threading, time
    import pellura_core
    from fixture_pdf import stream_object
    from hostile_drawing_pdfs import one_page
    import budget_reading_pdfs as shapes

    def nested_groups_pdf(depth=40):
        # Forms `depth` deep, each a transparency group over the whole page: pdfium gives each
        # group a bitmap of the page's size at the render's scale.
        objects = []
        for i in range(depth):
            number = 6 + i
            if i + 1 < depth:
                content = b"/GS0 gs /X Do"
                resources = (b"<< /ExtGState << /GS0 << /ca 0.9 /BM /Multiply >> >> "
                             b"/XObject << /X %d 0 R >> >>" % (number + 1))
            else:
                content, resources = b"1 0 0 rg 0 0 612 792 re f", b"<< >>"
            objects.append(stream_object(
                b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] "
                b"/Group << /S /Transparency /I true /K true >> /Resources %s" % resources,
                content))
        return one_page(b"/ExtGState << /GS0 << /ca 0.9 >> >> /XObject << /X6 6 0 R >>",
                        b"/GS0 gs /X6 Do\\n", objects)

    def masked_image_pdf(side=8000):
        # An RGB image `side` pixels square with a soft mask of its size: pdfium draws the page
        # without the mask, or without the image, when memory for them is refused.
        import zlib
        def image(entries, samples):
            return stream_object(b"/Type /XObject /Subtype /Image /Width %d /Height %d "
                                 b"/BitsPerComponent 8 /Filter /FlateDecode %s"
                                 % (side, side, entries), zlib.compress(samples, 6))
        return one_page(b"/XObject << /Im 6 0 R >>", b"q 612 0 0 792 0 0 cm /Im Do Q\\n",
                        [image(b"/ColorSpace /DeviceRGB /SMask 7 0 R", b"\\x40" * (3 * side * side)),
                         image(b"/ColorSpace /DeviceGray", b"\\x80" * (side * side))])

    def outcome(call):
        try:
            call()
            return "ok"
        except (MemoryError, TimeoutError, RuntimeError) as error:
            return type(error).__name__ + ": " + str(error)

    def digest(document, page=0, scale=1.0):
        return hashlib.sha256(document.render_page(page, scale)["samples"]).hexdigest()

    def resident_mb():
        with open("/proc/self/status") as status:
            return next(int(row.split()[1]) / 1024 for row in status if row.startswith("VmRSS:"))

    def workers():
        # This process's children: pdfium's workers.
        found = []
        for task in os.listdir("/proc/self/task"):
            with open(f"/proc/self/task/{task}/children") as children:
                found += [int(pid) for pid in children.read().split()]
        return found

    results = {}
    def done():
        open(sys.argv[1], "w").write(json.dumps(results))
"""


def run(body, tmp_path):
    return child_result(PRELUDE + body, tmp_path, timeout=HANG_GUARD)


@pytest.mark.skipif(sanitized, reason="the sanitizer's shadow memory passes any address-space limit")
def test_each_limit_ends_its_worker_and_names_the_page_and_the_limit(tmp_path):
    results = run("""
    groups = pellura_core.Document(nested_groups_pdf())
    slow = pellura_core.Document(shapes.long_postscript_shading_pdf(2000))
    plain = pellura_core.Document(shapes.nested_forms_pdf(3))
    results["defaults"] = pellura_core.pdfium_limits()
    # The bitmap of the page at scale 8 alone takes more than the address space given.
    pellura_core.set_pdfium_limits(address_space=100 << 20)
    results["memory"] = outcome(lambda: groups.render_page(0, 8))
    results["memory drawings"] = outcome(lambda: groups.get_drawings(0))
    # What pdfium leaves out when its memory is refused is never handed back as the page.
    masked = pellura_core.Document(masked_image_pdf())
    results["memory left out"] = outcome(lambda: masked.render_page(0, 1))
    pellura_core.set_pdfium_limits(seconds=0.5)
    results["time"] = outcome(lambda: slow.render_page(0, 2))
    pellura_core.set_pdfium_limits()
    time.sleep(0.2)
    threading.Thread(target=lambda: (time.sleep(1), [os.kill(pid, signal.SIGKILL)
                                                     for pid in workers()])).start()
    results["signal"] = outcome(lambda: slow.render_page(0, 2))
    results["after"] = outcome(lambda: plain.render_page(0, 1))
    results["groups uncapped"] = outcome(lambda: groups.render_page(0, 1))
    results["masked uncapped"] = masked.render_page(0, 1)["samples"][:4].hex()
    done()
    """, tmp_path)
    half_ram = 0
    with open("/proc/meminfo") as meminfo:
        half_ram = next(int(row.split()[1]) * 1024 for row in meminfo
                        if row.startswith("MemTotal:")) // 2
    assert results["defaults"] == {"address_space": min(4 << 30, half_ram), "seconds": None}
    assert results["memory"] == ("MemoryError: render_page failed on page 0: pdfium ran out of "
                                 "memory: its worker's address space is limited to 100 MiB")
    assert results["memory drawings"] == "ok"
    assert results["memory left out"] == results["memory"]
    assert results["masked uncapped"] == "9f9f9fff"  # the image through its mask
    assert results["time"] == ("TimeoutError: render_page failed on page 0: pdfium passed the "
                               "time limit of 0.5 s and its worker was ended")
    assert results["signal"].startswith("RuntimeError: render_page failed on page 0: pdfium's "
                                        "worker was ended by signal 9 (SIGKILL")
    assert results["after"] == "ok"
    assert results["groups uncapped"] == "ok"


@pytest.mark.skipif(sanitized, reason="the sanitizer's shadow memory passes any address-space limit")
def test_failed_calls_leave_nothing_held_and_later_pixels_equal_a_fresh_process(tmp_path):
    fresh = run("""
    plain = pellura_core.Document(shapes.nested_forms_pdf(35))
    results["pixels"] = [digest(plain, 0, 0.5), digest(plain, 0, 2)]
    done()
    """, tmp_path)
    results = run("""
    plain = pellura_core.Document(shapes.nested_forms_pdf(35))
    groups = pellura_core.Document(nested_groups_pdf())
    digest(plain, 0, 0.5)
    before = resident_mb()
    pellura_core.set_pdfium_limits(address_space=100 << 20)
    results["failures"] = [outcome(lambda: groups.render_page(0, 8)) for _ in range(20)]
    pellura_core.set_pdfium_limits()
    results["grown"] = resident_mb() - before
    results["pixels"] = [digest(plain, 0, 0.5), digest(plain, 0, 2)]
    results["healthy"] = [outcome(lambda: plain.render_page(0, 1)) for _ in range(50)]
    done()
    """, tmp_path)
    assert all(failure.startswith("MemoryError") for failure in results["failures"])
    assert results["grown"] < 8
    assert results["pixels"] == fresh["pixels"]
    assert set(results["healthy"]) == {"ok"}


@pytest.mark.skipif(sanitized, reason="the sanitizer's shadow memory passes any address-space limit")
def test_eight_threads_go_on_beside_one_feeding_hostile_files(tmp_path):
    results = run("""
    pellura_core.set_pdfium_limits(address_space=600 << 20)
    plain = shapes.nested_forms_pdf(35)
    expected = digest(pellura_core.Document(plain), 0, 1)
    healthy = []
    hostile = []

    def reader():
        document = pellura_core.Document(plain)
        for _ in range(15):
            healthy.append(outcome(lambda: digest(document, 0, 1) == expected or 1 / 0))
            healthy.append(outcome(lambda: document.get_drawings(0)))

    def attacker():
        for _ in range(6):
            document = pellura_core.Document(nested_groups_pdf())
            hostile.append(outcome(lambda: document.render_page(0, 20)).split(":")[0])

    threads = [threading.Thread(target=reader) for _ in range(8)]
    threads.append(threading.Thread(target=attacker))
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    results["healthy"] = sorted(set(healthy))
    results["hostile"] = sorted(set(hostile))
    results["count"] = len(healthy)
    done()
    """, tmp_path)
    assert results["healthy"] == ["ok"]
    assert results["count"] == 8 * 30
    assert results["hostile"] == ["MemoryError"]


def test_the_editor_loses_no_work_to_a_killed_call(tmp_path):
    results = run("""
    source = pellura_core.PdfiumEditorDoc(shapes.nested_forms_pdf(3))
    editor = pellura_core.PdfiumEditorDoc()
    editor.import_pages(source, "")
    editor.import_pages(source, "1")
    editor.clean_contents(0)
    # pdfium gives a new document another /ID at every save.
    def saved(document):
        return re.sub(rb"/ID\\[<[0-9A-F]+><[0-9A-F]+>\\]", b"", document.save())
    before = saved(editor)
    # The editor worker is ended, and the documents made again, a second after they were first
    # made: what pdfium dates by its clock keeps its first date.
    time.sleep(1.1)
    pellura_core.set_pdfium_limits(seconds=1e-6)
    results["killed"] = outcome(lambda: editor.insert_image_rgba(
        1, 2, 2, b"\\xff" * 16, [0, 0, 100, 100]))
    pellura_core.set_pdfium_limits()
    results["same"] = saved(editor) == before
    results["dated"] = b"/CreationDate" in before
    results["source same"] = len(source.save()) > 0
    editor.clean_contents(1)
    results["changed after"] = saved(editor) != before
    source.close()
    results["closed"] = outcome(source.save)
    results["closed source"] = outcome(lambda: editor.import_pages(source, ""))
    results["open"] = outcome(editor.save)
    done()
    """, tmp_path)
    assert results["killed"] == ("TimeoutError: PdfiumEditorDoc.insert_image_rgba failed on page "
                                 "1: pdfium passed the time limit of 1e-06 s and its worker was "
                                 "ended")
    assert results["dated"]
    assert results["same"] and results["source same"] and results["changed after"]
    assert results["closed"] == "RuntimeError: the editor document is closed"
    assert results["closed source"] == "RuntimeError: the editor document is closed"
    assert results["open"] == "ok"


def test_an_editor_loaded_from_a_path_is_made_again_as_it_was_loaded(tmp_path):
    """The file goes to the worker as a sealed copy, which is also what makes the document again
    after a killed call: a file rewritten, then removed, changes nothing. Closing the editor lets
    the copy go."""
    path = tmp_path / "source.pdf"
    path.write_bytes(b"")
    results = run(f"""
    path = {str(path)!r}
    open(path, "wb").write(shapes.nested_forms_pdf(3))
    def descriptors():
        return len(os.listdir("/proc/self/fd"))
    def saved(document):
        return re.sub(rb"/ID\\[<[0-9A-F]+><[0-9A-F]+>\\]", b"", document.save())
    pellura_core.PdfiumEditorDoc().close()
    held_before = descriptors()
    editor = pellura_core.PdfiumEditorDoc(path)
    importer = pellura_core.PdfiumEditorDoc()
    importer.import_pages(editor, "1")
    before, imported = saved(editor), saved(importer)
    results["pages"] = pellura_core.Document(editor.save()).page_count()
    open(path, "wb").write(b"%PDF-1.7 another file, then none")
    os.unlink(path)
    pellura_core.set_pdfium_limits(seconds=1e-6)
    results["killed"] = outcome(lambda: editor.clean_contents(0))
    pellura_core.set_pdfium_limits()
    results["same"] = [saved(editor) == before, saved(importer) == imported]
    editor.clean_contents(0)
    results["changed after"] = saved(editor) != before
    editor.close()
    importer.close()
    results["descriptors left"] = descriptors() - held_before
    done()
    """, tmp_path)
    assert results["pages"] == 1
    assert results["killed"].startswith("TimeoutError: PdfiumEditorDoc.clean_contents failed on page 0")
    assert results["same"] == [True, True]
    assert results["changed after"]
    assert results["descriptors left"] == 0


def test_one_thread_keeps_to_one_worker_and_threads_at_once_get_their_own(tmp_path):
    """Each worker started costs its start and pdfium's: one thread going through documents keeps
    to one worker while it holds fewer than eight; threads calling at once are served by several."""
    results = run("""
    documents = [pellura_core.Document(shapes.nested_forms_pdf(depth)) for depth in range(1, 6)]
    for document in documents:
        document.get_drawings(0)
        document.render_page(0)
    results["one thread"] = len(workers())
    barrier = threading.Barrier(4)
    def at_once(document):
        barrier.wait()
        for _ in range(20):
            document.render_page(0, 2.0)
    threads = [threading.Thread(target=at_once, args=(pellura_core.Document(
        shapes.nested_forms_pdf(3)),)) for _ in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    results["threads"] = len(workers())
    done()
    """, tmp_path)
    assert results["one thread"] == 1
    assert results["threads"] > 1


def test_a_forked_child_gets_workers_of_its_own(tmp_path):
    """A child made by fork shares none of its parent's workers: it renders with its own, and makes
    its editor documents again in its own editor worker; the parent goes on with its workers."""
    results = run("""
    plain = pellura_core.Document(shapes.nested_forms_pdf(3))
    expected = digest(plain)
    editor = pellura_core.PdfiumEditorDoc(shapes.nested_forms_pdf(3))
    editor.clean_contents(0)
    pages = pellura_core.Document(editor.save()).page_count()
    reader, writer = os.pipe()
    child = os.fork()
    if child == 0:
        answer = [digest(plain) == expected,
                  pellura_core.Document(editor.save()).page_count() == pages]
        os.write(writer, json.dumps(answer).encode())
        os._exit(0)
    os.close(writer)
    results["child"] = json.loads(os.read(reader, 1000))
    os.waitpid(child, 0)
    results["parent"] = [digest(plain) == expected,
                         pellura_core.Document(editor.save()).page_count() == pages]
    done()
    """, tmp_path)
    assert results["child"] == [True, True]
    assert results["parent"] == [True, True]


@pytest.mark.skipif(sanitized, reason="the sanitizer's shadow memory passes any address-space limit")
def test_a_process_short_of_address_space_still_gets_its_pixels(tmp_path):
    """The pixels come out of the worker's shared memory through a mapping where the process has
    room for one beside the result, else by reading the file: a process capped just above what
    the result takes renders as an uncapped one."""
    fresh = run("""
    results["pixels"] = digest(pellura_core.Document(shapes.nested_forms_pdf(3)), 0, 6)
    done()
    """, tmp_path)
    results = run("""
    import resource
    plain = pellura_core.Document(shapes.nested_forms_pdf(3))
    digest(plain, 0, 1)
    with open("/proc/self/status") as status:
        mapped = next(int(row.split()[1]) * 1024 for row in status if row.startswith("VmSize:"))
    result_bytes = 3672 * 4752 * 4  # the page (612 x 792) at scale 6
    soft, hard = resource.getrlimit(resource.RLIMIT_AS)
    resource.setrlimit(resource.RLIMIT_AS, (mapped + result_bytes + (48 << 20), hard))
    results["pixels"] = outcome(lambda: digest(plain, 0, 6))
    if results["pixels"] == "ok":
        results["pixels"] = digest(plain, 0, 6)
    done()
    """, tmp_path)
    assert results["pixels"] == fresh["pixels"]


@pytest.mark.parametrize("arguments, message", [
    ({"address_space": 0}, "address_space must be > 0"),
    ({"seconds": 0}, "seconds must be a finite number greater than 0"),
    ({"seconds": float("nan")}, "seconds must be a finite number greater than 0"),
])
def test_limits_refuse_what_no_call_could_run_under(arguments, message):
    import pellura_core
    with pytest.raises(ValueError, match=message):
        pellura_core.set_pdfium_limits(**arguments)
