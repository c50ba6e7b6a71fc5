/* celflip._celflip: the CPython extension over libcelflip's C API
 * (include/celflip/celflip.h), linked with the static library.
 *
 * A Decoder walks one input held in a bytes object (or another buffer that
 * nobody changes while the decoder lives) and hands out its frames
 * as Frame objects. A frame's pixels are not copied: Frame.pixels is a
 * memoryview over the library's own buffer, which the next frame overwrites.
 * So that no view can outlive that buffer, the buffer is exported by a
 * FrameMemory object that counts its views: the decoder releases the view
 * it made for a frame before it decodes the next one, and refuses to go on
 * (BufferError, as mmap does) while any other view of those pixels (a
 * slice, an array made from them) is still alive. Closing frees the
 * library's decoder at once, or, while such views are alive, when the last
 * one goes.
 *
 * Report lines come from the library through a C callback into a buffer
 * here, so that a frame costs no Python call per line. The library is
 * called without the GIL; a decoder is used by one thread at a time. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <structmember.h>

#include <stdint.h>
#include <string.h>

#include "celflip/celflip.h"

/* Report text kept, at most; lines past it are counted, not kept. */
#define REPORT_MAX_BYTES ((size_t)64 << 20)

/* ---- Report lines: their text one after another, and where each ends. ---- */

typedef struct {
    /* Holds every kept line back to back with no separator, so a line's text is found only through
       ends. */
    char* text;
    size_t size, capacity;
    /* ends[i] is the offset one past the last byte of line i. For example, lines "ab", "" and
       "cde" give text "abcde" and ends 2, 2, 5. */
    size_t* ends;
    size_t count, ends_capacity;
    unsigned long long left_out; /* lines not kept: past the limit, or no memory */
} line_store;

/* Returns 1 once *block holds at least needed items of the given size. The capacity starts at 256
   (or at the current capacity) and doubles until it is large enough. For example, capacity 0 and
   needed 300 go 256 → 512, then realloc to 512 * item bytes. On a failed realloc the old block and
   capacity are kept and 0 is returned. */
static int grow(void** block, size_t* capacity, size_t needed, size_t item) {
    size_t room = *capacity ? *capacity : 256;
    void* more;
    while (room < needed) room *= 2;
    /* The current capacity already suffices, so no realloc is made. */
    if (room == *capacity) return 1;
    more = realloc(*block, room * item);
    if (!more) return 0;
    *block = more;
    *capacity = room;
    return 1;
}

/* The library's report callback: runs without the GIL, touches no object. */
static void keep_line(void* context, const char* line, size_t length) {
    line_store* s = context;
    /* The limit is tested as a subtraction so that size + length is never computed past
       REPORT_MAX_BYTES. For example, size = limit − 10 and length 20 gives 20 > 10, so the line is
       counted in left_out. If text grows but ends cannot, size is left unchanged, so the line is
       dropped whole rather than half kept. */
    if (length > REPORT_MAX_BYTES - s->size ||
        !grow((void**)&s->text, &s->capacity, s->size + length, 1) ||
        !grow((void**)&s->ends, &s->ends_capacity, s->count + 1, sizeof(size_t))) {
        ++s->left_out;
        return;
    }
    /* An empty line still reaches this point and records an end equal to the previous one, so it
       comes back as an empty string. */
    memcpy(s->text + s->size, line, length);
    s->size += length;
    /* The end is cumulative: the new size, not the line's length. */
    s->ends[s->count++] = s->size;
}

/* Zeroing after freeing leaves both pointers NULL, so a later call frees nothing twice; free(NULL)
   does nothing. */
static void free_lines(line_store* s) {
    free(s->text);
    free(s->ends);
    memset(s, 0, sizeof *s);
}

/* ---- FrameMemory: owns the library's decoder and exports its frame. ---- */

typedef struct {
    /* decoder is the library's handle. It is set to NULL by free_decoder, and check_usable tests
       it to refuse work after freeing. */
    PyObject_HEAD celflip_decoder* decoder;
    Py_buffer input; /* the bytes the decoder reads, held while it lives */
    line_store report;
    const uint8_t* pixels; /* the current frame's, NULL when there is none */
    /* The byte length of pixels, as exported to views. */
    Py_ssize_t size;
    Py_ssize_t exports; /* views of the current frame's pixels alive */
    int closed;         /* free the decoder when the last view goes */
} FrameMemory;

/* Runs from close when no view is alive, from the release of the last view after close, and from
   dealloc. Clearing pixels makes getbuffer refuse new views. The report store goes too, because
   keep_line's context is only written through the decoder being closed here. */
static void free_decoder(FrameMemory* m) {
    celflip_close(m->decoder);
    m->decoder = NULL;
    m->pixels = NULL;
    m->size = 0;
    free_lines(&m->report);
}

/* Only one kind of buffer is exported: the current frame's bytes, read-only. A request for a
   writable buffer fails inside PyBuffer_FillInfo. There is no frame between the release of one and
   the decoding of the next, and none after close. */
static int memory_getbuffer(FrameMemory* m, Py_buffer* view, int flags) {
    if (!m->pixels) {
        PyErr_SetString(PyExc_BufferError, "no frame's pixels to view");
        /* On failure the buffer protocol expects view->obj to be NULL. */
        view->obj = NULL;
        return -1;
    }
    if (PyBuffer_FillInfo(view, (PyObject*)m, (void*)m->pixels, m->size, 1, flags) < 0) return -1;
    /* Counted only after FillInfo succeeds, so each count is matched by exactly one
       memory_releasebuffer. */
    ++m->exports;
    return 0;
}

static void memory_releasebuffer(FrameMemory* m, Py_buffer* view) {
    (void)view;
    /* After close, the last view to go frees the library decoder; before close, the count just
       falls. */
    if (--m->exports == 0 && m->closed) free_decoder(m);
}

/* Every export holds a reference to m through view->obj, so no view can be alive when this runs. */
static void memory_dealloc(FrameMemory* m) {
    free_decoder(m);
    /* The input is released here and not in free_decoder, because the library decoder reads from
       it until free_decoder runs. input.obj is NULL when the buffer was never obtained. */
    if (m->input.obj) PyBuffer_Release(&m->input);
    Py_TYPE(m)->tp_free((PyObject*)m);
}

static PyBufferProcs memory_buffer = {(getbufferproc)memory_getbuffer,
                                      (releasebufferproc)memory_releasebuffer};

/* There is no tp_new and the type is not added to the module. Instances are made only by
   decoder_new, and Python code reaches one only through a memoryview's obj. */
static PyTypeObject FrameMemoryType = {
    PyVarObject_HEAD_INIT(NULL, 0).tp_name = "celflip._celflip.FrameMemory",
    .tp_doc = "The pixels of a decoder's current frame (the object under Frame.pixels).",
    .tp_basicsize = sizeof(FrameMemory),
    .tp_dealloc = (destructor)memory_dealloc,
    .tp_as_buffer = &memory_buffer,
    .tp_flags = Py_TPFLAGS_DEFAULT,
};

/* ---- Frame: one frame's facts and a view of its pixels. ---- */

typedef struct {
    /* Plain copies of the library's frame fields, made in make_frame. */
    PyObject_HEAD int number, width, height, jiffies;
    Py_ssize_t stride;
    PyObject* mode;         /* "P", "RGB" or "RGBA" */
    PyObject* pixels;       /* memoryview */
    PyObject* palette;      /* bytes of 3 a colour, or None */
    PyObject* transparency; /* the transparent palette index, or None */
    PyObject* aspect;       /* (x, y), or None */
    PyObject* fault;        /* the worst fault met making it, or None */
} Frame;

/* Created once in PyInit__celflip and shared by every frame. Each frame increfs its mode, so
   frame_dealloc may decref it. */
static PyObject *mode_p, *mode_rgb, *mode_rgba, *release_name;
static PyObject* to_pil_function; /* celflip._frames.to_pil, found when first asked for */

/* The X forms are used because make_frame can fail after setting only some fields to NULL.
   Dropping pixels here does not release the export while the decoder's d->view still refers to the
   same memoryview. */
static void frame_dealloc(Frame* f) {
    Py_XDECREF(f->mode);
    Py_XDECREF(f->pixels);
    Py_XDECREF(f->palette);
    Py_XDECREF(f->transparency);
    Py_XDECREF(f->aspect);
    Py_XDECREF(f->fault);
    Py_TYPE(f)->tp_free((PyObject*)f);
}

static PyObject* frame_get_duration(Frame* f, void* closure) {
    (void)closure;
    /* For example, 3 jiffies give 3 * 1000 / 60 = 50.0 ms, and 1 jiffy gives about 16.67 ms. */
    return PyFloat_FromDouble(f->jiffies * 1000.0 / 60.0);
}

static PyObject* frame_to_pil(Frame* f, PyObject* unused) {
    (void)unused;
    /* The import is made once and its result is cached in the static. If it fails, the static
       stays NULL, so the next call tries again. */
    if (!to_pil_function) {
        PyObject* module = PyImport_ImportModule("celflip._frames");
        if (!module) return NULL;
        to_pil_function = PyObject_GetAttrString(module, "to_pil");
        Py_DECREF(module);
        if (!to_pil_function) return NULL;
    }
    return PyObject_CallOneArg(to_pil_function, (PyObject*)f);
}

/* %U needs a str, which mode always is (one of the three interned strings). */
static PyObject* frame_repr(Frame* f) {
    return PyUnicode_FromFormat("<celflip.Frame %d: %d x %d %U>", f->number, f->width, f->height,
                                f->mode);
}

/* READONLY makes each member an attribute that Python code cannot assign. */
#define FRAME_MEMBER(name, type, doc)                                                              \
    { #name, type, offsetof(Frame, name), READONLY, doc }
static PyMemberDef frame_members[] = {
    FRAME_MEMBER(number, T_INT, "The frame's number, from 0 (as the command line numbers files)."),
    FRAME_MEMBER(width, T_INT, "Width in pixels."),
    FRAME_MEMBER(height, T_INT, "Height in pixels."),
    FRAME_MEMBER(stride, T_PYSSIZET, "Bytes from one row to the next."),
    FRAME_MEMBER(mode, T_OBJECT,
                 "\"P\" (palette indexes), \"RGB\" or \"RGBA\", as Pillow names them."),
    FRAME_MEMBER(pixels, T_OBJECT,
                 "The pixels, rows top-down: a read-only memoryview over the decoder's buffer, "
                 "valid until the next frame is decoded or the decoder is closed; "
                 "bytes(frame.pixels) keeps a copy."),
    FRAME_MEMBER(
        palette, T_OBJECT,
        "For mode \"P\": red, green and blue of each colour the pixels can reach (bytes)."),
    FRAME_MEMBER(transparency, T_OBJECT,
                 "For mode \"P\": the palette index drawn transparent, or None."),
    FRAME_MEMBER(jiffies, T_INT, "Display time from the frame's ANHD in 1/60 s (0 without one)."),
    FRAME_MEMBER(aspect, T_OBJECT, "Pixel aspect (x, y) from the file, or None when unknown."),
    FRAME_MEMBER(fault, T_OBJECT,
                 "The worst fault met making this frame (\"malformed\", ...), or None."),
    {NULL}};

/* Computed on each access from jiffies; it is not stored. */
static PyGetSetDef frame_getset[] = {{"duration_ms", (getter)frame_get_duration, NULL,
                                      "Display time in milliseconds (jiffies * 1000 / 60).", NULL},
                                     {NULL}};

static PyMethodDef frame_methods[] = {
    {"to_pil", (PyCFunction)frame_to_pil, METH_NOARGS,
     "A Pillow image of the frame, with its own copy of the pixels."},
    {NULL}};

static PyTypeObject FrameType = {
    PyVarObject_HEAD_INIT(NULL, 0).tp_name = "celflip.Frame",
    .tp_doc = "One frame of a picture or animation.",
    .tp_basicsize = sizeof(Frame),
    .tp_dealloc = (destructor)frame_dealloc,
    .tp_repr = (reprfunc)frame_repr,
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_members = frame_members,
    .tp_getset = frame_getset,
    .tp_methods = frame_methods,
};

/* ---- Decoder ---- */

typedef struct {
    /* The decoder owns one reference to memory, and each live view owns another through its
       export, so memory can outlive the Decoder. */
    PyObject_HEAD FrameMemory* memory;
    /* An extra reference to the frame's memoryview, kept so that the view can be released before
       the next decode even while the Frame object lives on. */
    PyObject* view;    /* the memoryview made for the last frame */
    PyObject* pending; /* a frame decoded ahead (by prefetch), handed out next */
    /* Reusing the cached object lets consecutive frames with equal palettes share one bytes object
       and skip an allocation. */
    PyObject* palette; /* the last palette handed out, kept while it stays the same */
    /* busy is set only around the GIL-free library call. ended makes further iteration stop
       without an error. closed is reported by the closed property. */
    int ended, closed, busy;
} Decoder;

static PyObject* status_name(celflip_status status) {
    return PyUnicode_FromString(celflip_status_string(status));
}

/* Both flags are set and read with the GIL held. busy is tested first, because while another
   thread is inside celflip_next_frame the memory and decoder must not be touched. */
static int check_usable(Decoder* d) {
    if (d->busy) {
        PyErr_SetString(PyExc_RuntimeError, "the decoder is in use by another thread");
        return 0;
    }
    if (d->closed || !d->memory || !d->memory->decoder) {
        PyErr_SetString(PyExc_ValueError, "the decoder is closed");
        return 0;
    }
    return 1;
}

/* Releases the view handed out with the last frame; fails while someone
 * still holds a view of those pixels. */
static int let_go_of_frame(Decoder* d) {
    /* memoryview.release() raises while something still holds a buffer taken from this memoryview.
       In that case the view is kept, so a later call can try again. */
    if (d->view) {
        PyObject* done = PyObject_CallMethodNoArgs(d->view, release_name);
        if (!done) {
            /* The error from release() is replaced by the BufferError below, which says what to
               do. */
            PyErr_Clear();
            goto in_use;
        }
        Py_DECREF(done);
        /* Cleared only after release() succeeds. */
        Py_CLEAR(d->view);
    }
    /* A slice of the memoryview shares its export, so even after a successful release, any such
       slice keeps exports above zero. */
    if (d->memory->exports == 0) {
        /* With pixels NULL, no new view can be made of memory the library is about to overwrite. */
        d->memory->pixels = NULL;
        return 1;
    }
/* Reached both when release() fails and when views remain. The decoder stays usable, and the next
   call retries. */
in_use:
    PyErr_SetString(PyExc_BufferError,
                    "the last frame's pixels are still in use (a view or array made from "
                    "frame.pixels): copy them with bytes(frame.pixels) to keep them past the next "
                    "frame");
    return 0;
}

/* Needs let_go_of_frame to have succeeded first, so that d->view is NULL and exports is 0. Returns
   a new Frame reference; the decoder keeps a second reference to its memoryview in d->view. */
static PyObject* make_frame(Decoder* d, const celflip_frame* c) {
    FrameMemory* m = d->memory;
    Frame* f = PyObject_New(Frame, &FrameType);
    if (!f) return NULL;
    f->number = c->number;
    f->width = c->width;
    f->height = c->height;
    f->jiffies = c->delay_jiffies;
    f->stride = (Py_ssize_t)c->stride;
    /* Any format other than INDEXED8 and RGBA32 is reported as "RGB". */
    f->mode = c->format == CELFLIP_INDEXED8 ? mode_p
              : c->format == CELFLIP_RGBA32 ? mode_rgba
                                            : mode_rgb;
    Py_INCREF(f->mode);
    /* Starting from NULL lets frame_dealloc drop only the fields that were set if a later step
       fails. */
    f->pixels = f->palette = f->transparency = f->aspect = f->fault = NULL;
    /* Set before the memoryview is made, because memory_getbuffer refuses while pixels is NULL. */
    m->pixels = c->pixels;
    m->size = (Py_ssize_t)c->size;
    /* Goes through memory_getbuffer, which raises exports from 0 to 1. */
    f->pixels = PyMemoryView_FromObject((PyObject*)m);
    if (!f->pixels) goto fail;
    if (c->format == CELFLIP_INDEXED8 && c->palette) {
        /* Three bytes per colour; for example, palette_size 32 gives 96 bytes. */
        const Py_ssize_t bytes = 3 * (Py_ssize_t)c->palette_size;
        /* A new bytes object is built only when the length or the content differs from the cached
           palette. */
        if (!d->palette || PyBytes_GET_SIZE(d->palette) != bytes ||
            memcmp(PyBytes_AS_STRING(d->palette), c->palette, (size_t)bytes) != 0) {
            /* Py_XSETREF drops the old cached palette. If the new allocation fails, d->palette is
               left NULL and the next indexed frame rebuilds it. */
            Py_XSETREF(d->palette, PyBytes_FromStringAndSize((const char*)c->palette, bytes));
            if (!d->palette) goto fail;
        }
        /* The frame takes its own reference; the cached one stays with the decoder. */
        Py_INCREF(d->palette);
        f->palette = d->palette;
    } else {
        Py_INCREF(Py_None);
        f->palette = Py_None;
    }
    if (c->format == CELFLIP_INDEXED8 && c->has_alpha && c->has_transparent_colour)
        f->transparency = PyLong_FromLong(c->transparent_index);
    else {
        Py_INCREF(Py_None);
        f->transparency = Py_None;
    }
    if (c->aspect_x > 0 && c->aspect_y > 0)
        f->aspect = Py_BuildValue("(ii)", (int)c->aspect_x, (int)c->aspect_y);
    else {
        Py_INCREF(Py_None);
        f->aspect = Py_None;
    }
    if (c->fault != CELFLIP_OK)
        f->fault = status_name(c->fault);
    else {
        Py_INCREF(Py_None);
        f->fault = Py_None;
    }
    /* Each branch above left its field as either a new object or NULL, so one test covers all
       three allocations. */
    if (!f->transparency || !f->aspect || !f->fault) goto fail;
    /* The second reference is the decoder's, as d->view; the Frame holds the first. */
    Py_INCREF(f->pixels);
    d->view = f->pixels;
    return (PyObject*)f;
/* d->view is not yet set on this path. Dropping the Frame drops the only reference to its
   memoryview, which releases the export and brings exports back to 0. */
fail:
    Py_DECREF(f);
    return NULL;
}

/* The next frame from the library, or NULL: at the end without an error set. */
static PyObject* decode_next(Decoder* d) {
    /* A NULL return with no exception set ends iteration for tp_iternext, just as StopIteration
       would. */
    celflip_frame frame;
    celflip_status status;
    /* Once the end or an error has been met, the decoder stays finished. */
    if (d->ended) return NULL;
    /* If the last frame's pixels are still viewed, this raises BufferError before the library is
       called, so those pixels are not overwritten and the call can be repeated. */
    if (!let_go_of_frame(d)) return NULL;
    /* Set while the GIL is held, before it is released, so a close or next from another thread
       sees it. */
    d->busy = 1;
    /* The library calls keep_line during this call; keep_line touches no Python object. */
    Py_BEGIN_ALLOW_THREADS status = celflip_next_frame(d->memory->decoder, &frame);
    Py_END_ALLOW_THREADS d->busy = 0;
    /* Every status other than OK sets ended, so the decoder never resumes after an error. */
    switch (status) {
    case CELFLIP_OK:
        return make_frame(d, &frame);
    case CELFLIP_END:
        d->ended = 1;
        return NULL;
    case CELFLIP_OUT_OF_MEMORY:
        d->ended = 1;
        return PyErr_NoMemory();
    default:
        d->ended = 1;
        PyErr_Format(PyExc_RuntimeError, "celflip_next_frame: %s", celflip_status_string(status));
        return NULL;
    }
}

/* Builds a FrameMemory first, takes the input's buffer, opens the library decoder, and only then
   allocates the Decoder. On each failure, Py_DECREF(m) runs memory_dealloc, which undoes whatever
   was done so far. */
static PyObject* decoder_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static char* names[] = {"data", "max_buffer_bytes", "max_frames", NULL};
    PyObject* data;
    /* -1 means: keep the value celflip_options_init put in options. */
    long long max_buffer_bytes = -1;
    int max_frames = 0;
    celflip_options options;
    celflip_status status;
    Decoder* d;
    FrameMemory* m;
    /* "O|Li": data is any object exporting a buffer, followed by an optional long long and an
       optional int. */
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|Li:Decoder", names, &data, &max_buffer_bytes,
                                     &max_frames))
        return NULL;
    celflip_options_init(&options);
    /* Frames are always requested as palette indexes. */
    options.format = CELFLIP_INDEXED8;
    if (max_buffer_bytes >= 0) options.max_buffer_bytes = max_buffer_bytes;
    options.max_frames = max_frames;
    if (max_frames < 0) {
        PyErr_SetString(PyExc_ValueError, "max_frames must be 0 (no limit) or more");
        return NULL;
    }
    /* PyObject_New does not zero the object, so every field is set before anything can fail and
       run memory_dealloc. */
    m = PyObject_New(FrameMemory, &FrameMemoryType);
    if (!m) return NULL;
    m->decoder = NULL;
    memset(&m->report, 0, sizeof m->report);
    m->pixels = NULL;
    m->size = 0;
    m->exports = 0;
    m->closed = 0;
    /* PyBUF_SIMPLE asks for one contiguous run of bytes. While the buffer is held, a bytearray
       given as data cannot be resized. */
    if (PyObject_GetBuffer(data, &m->input, PyBUF_SIMPLE) < 0) {
        /* Marks the input as not held, so memory_dealloc skips PyBuffer_Release. */
        m->input.obj = NULL;
        Py_DECREF(m);
        return NULL;
    }
    /* The callback's context lives inside m, which outlives the library decoder. */
    options.report = keep_line;
    options.report_context = &m->report;
    status =
        celflip_open((const uint8_t*)m->input.buf, (size_t)m->input.len, &options, &m->decoder);
    if (status != CELFLIP_OK) {
        Py_DECREF(m);
        /* Out of memory becomes MemoryError; any other failed status becomes ValueError carrying
           the library's text. */
        if (status == CELFLIP_OUT_OF_MEMORY) return PyErr_NoMemory();
        PyErr_Format(PyExc_ValueError, "celflip_open: %s", celflip_status_string(status));
        return NULL;
    }
    /* tp_alloc zeroes the object, so view, pending, palette and the flags start as NULL and 0. */
    d = (Decoder*)type->tp_alloc(type, 0);
    if (!d) {
        Py_DECREF(m);
        return NULL;
    }
    d->memory = m;
    return (PyObject*)d;
}

/* Shared by close() and dealloc. If views of the pixels are still alive, only the flags are set,
   and memory_releasebuffer frees the library decoder when the last view goes. */
static void decoder_close_now(Decoder* d) {
    /* A prefetched frame is dropped, so next() will not return it after close. */
    Py_CLEAR(d->pending);
    if (d->view) {
        /* A failed release() is ignored here. Any view that remains keeps exports above zero and
           delays freeing instead. */
        PyObject* done = PyObject_CallMethodNoArgs(d->view, release_name);
        if (done)
            Py_DECREF(done);
        else
            PyErr_Clear();
        Py_CLEAR(d->view);
    }
    d->closed = d->ended = 1;
    if (d->memory) {
        d->memory->closed = 1;
        /* No new view can be made, even while old ones live. */
        d->memory->pixels = NULL;
        if (d->memory->exports == 0) free_decoder(d->memory);
    }
}

/* release() runs Python code that could clear an exception already in flight. The exception is
   saved first and restored afterwards so that it survives the deallocation. */
static void decoder_dealloc(Decoder* d) {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    decoder_close_now(d);
    PyErr_Restore(type, value, traceback);
    /* After close, this may be the last reference to memory, and memory_dealloc then releases the
       input. */
    Py_CLEAR(d->memory);
    Py_CLEAR(d->palette);
    Py_TYPE(d)->tp_free((PyObject*)d);
}

/* A prefetched frame is handed out without check_usable, passing pending's reference on to the
   caller. */
static PyObject* decoder_iternext(Decoder* d) {
    if (d->pending) {
        PyObject* frame = d->pending;
        d->pending = NULL;
        return frame;
    }
    if (!check_usable(d)) return NULL;
    return decode_next(d);
}

/* Calling this twice returns the same frame without decoding another. Because decode_next runs
   here, a prefetch raises BufferError while the previous frame's pixels are still viewed. */
static PyObject* decoder_prefetch(Decoder* d, PyObject* unused) {
    (void)unused;
    if (!d->pending) {
        if (!check_usable(d)) return NULL;
        d->pending = decode_next(d);
        if (!d->pending) {
            /* Tells the end (None) apart from a failure (an exception). */
            if (PyErr_Occurred()) return NULL;
            Py_RETURN_NONE;
        }
    }
    /* One reference goes to the caller, while pending keeps its own until next() hands it out. */
    Py_INCREF(d->pending);
    return d->pending;
}

static PyObject* decoder_close(Decoder* d, PyObject* unused) {
    (void)unused;
    /* Only busy is checked, so close() can be called repeatedly. */
    if (d->busy) {
        PyErr_SetString(PyExc_RuntimeError, "the decoder is in use by another thread");
        return NULL;
    }
    decoder_close_now(d);
    Py_RETURN_NONE;
}

/* Returns a new reference to None, for use as a value passed to put. */
static PyObject* none(void) {
    Py_RETURN_NONE;
}

/* Latin-1 maps each byte to one code point, so any four bytes decode. */
static PyObject* id_string(const char id[4]) {
    return PyUnicode_DecodeLatin1(id, 4, NULL);
}

/* text must be NUL-terminated. */
static PyObject* text_or_none(const char* text) {
    if (!text) return none();
    return PyUnicode_DecodeLatin1(text, (Py_ssize_t)strlen(text), NULL);
}

/* Sets dict[key] to value and lets go of value; -1 when either failed. */
static int put(PyObject* dict, const char* key, PyObject* value) {
    int result;
    if (!value) return -1;
    result = PyDict_SetItemString(dict, key, value);
    Py_DECREF(value);
    return result;
}

/* Items start as NULL from PyList_New, and dropping a partly filled list handles them. The loop
   stops as soon as list is NULL. */
static PyObject* int_list(const int32_t* values, size_t count) {
    PyObject* list = PyList_New((Py_ssize_t)count);
    for (size_t i = 0; list && i < count; ++i) {
        PyObject* v = PyLong_FromLong(values[i]);
        if (!v)
            Py_CLEAR(list);
        else
            PyList_SET_ITEM(list, (Py_ssize_t)i, v);
    }
    return list;
}

static PyObject* fault_dict(const celflip_fault_entry* e) {
    /* When every byte of the chunk ID is zero, "chunk" is set to None. */
    const int has_chunk = e->chunk[0] || e->chunk[1] || e->chunk[2] || e->chunk[3];
    PyObject* d = PyDict_New();
    if (d &&
        (put(d, "kind", status_name(e->kind)) < 0 ||
         put(d, "chunk", has_chunk ? id_string(e->chunk) : none()) < 0 ||
         put(d, "offset", PyLong_FromUnsignedLongLong(e->offset)) < 0 ||
         put(d, "frame", PyLong_FromLong(e->frame)) < 0 ||
         put(d, "text", PyUnicode_DecodeLatin1(e->text, (Py_ssize_t)e->text_length, NULL)) < 0))
        Py_CLEAR(d);
    return d;
}

static PyObject* skipped_dict(const celflip_skipped_form* f) {
    PyObject* d = PyDict_New();
    if (d && (put(d, "type", id_string(f->type)) < 0 ||
              put(d, "offset", PyLong_FromUnsignedLongLong(f->offset)) < 0 ||
              put(d, "size", PyLong_FromUnsignedLong(f->size)) < 0))
        Py_CLEAR(d);
    return d;
}

static PyObject* fault_list(const celflip_description* s) {
    PyObject* list = PyList_New((Py_ssize_t)s->fault_count);
    for (size_t i = 0; list && i < s->fault_count; ++i) {
        PyObject* item = fault_dict(&s->faults[i]);
        if (!item)
            Py_CLEAR(list);
        else
            PyList_SET_ITEM(list, (Py_ssize_t)i, item);
    }
    return list;
}

static PyObject* skipped_list(const celflip_description* s) {
    PyObject* list = PyList_New((Py_ssize_t)s->skipped_form_count);
    for (size_t i = 0; list && i < s->skipped_form_count; ++i) {
        PyObject* item = skipped_dict(&s->skipped_forms[i]);
        if (!item)
            Py_CLEAR(list);
        else
            PyList_SET_ITEM(list, (Py_ssize_t)i, item);
    }
    return list;
}

/* The text chunks as (ID, bytes) pairs. */
static PyObject* texts_list(const celflip_decoder* decoder) {
    const size_t count = celflip_text_count(decoder);
    PyObject* list = PyList_New((Py_ssize_t)count);
    for (size_t i = 0; list && i < count; ++i) {
        celflip_text t;
        PyObject* item = NULL;
        if (celflip_text_at(decoder, i, &t) == CELFLIP_OK)
            item = Py_BuildValue("(Ny#)", id_string(t.id), (const char*)t.data, (Py_ssize_t)t.size);
        if (!item)
            Py_CLEAR(list);
        else
            PyList_SET_ITEM(list, (Py_ssize_t)i, item);
    }
    return list;
}

/* An integer of the first picture's facts, None until there is a picture. */
static PyObject* picture_int(const celflip_description* s, long value) {
    return s->has_picture ? PyLong_FromLong(value) : none();
}

/* Every field is copied into Python objects before returning. The first failed put drops the whole
   dict. A NULL description is reported as MemoryError. */
static PyObject* decoder_describe(Decoder* d, PyObject* unused) {
    const celflip_description* s;
    PyObject* r;
    (void)unused;
    if (!check_usable(d)) return NULL;
    s = celflip_describe(d->memory->decoder);
    if (!s) return PyErr_NoMemory();
    r = PyDict_New();
    if (r && (put(r, "group", id_string(s->group)) < 0 ||
              put(r, "form_type", id_string(s->form_type)) < 0 ||
              put(r, "family", text_or_none(s->family)) < 0 ||
              put(r, "width", picture_int(s, s->width)) < 0 ||
              put(r, "height", picture_int(s, s->height)) < 0 ||
              put(r, "planes", picture_int(s, s->planes)) < 0 ||
              put(r, "display_mode", text_or_none(s->has_picture ? s->display_mode : NULL)) < 0 ||
              put(r, "line_palette", text_or_none(s->line_palette)) < 0 ||
              put(r, "colours", picture_int(s, s->colours)) < 0 ||
              put(r, "masking", picture_int(s, s->masking)) < 0 ||
              put(r, "compression", picture_int(s, s->compression)) < 0 ||
              put(r, "aspect",
                  s->aspect_x > 0 && s->aspect_y > 0
                      ? Py_BuildValue("(ii)", (int)s->aspect_x, (int)s->aspect_y)
                      : none()) < 0 ||
              put(r, "camg", s->has_camg ? PyLong_FromUnsignedLong(s->camg) : none()) < 0 ||
              put(r, "methods", int_list(s->delta_methods, s->delta_method_count)) < 0 ||
              put(r, "frame_jiffies", int_list(s->frame_jiffies, s->frame_count)) < 0 ||
              put(r, "faults", fault_list(s)) < 0 ||
              put(r, "faults_left_out", PyLong_FromUnsignedLongLong(s->faults_left_out)) < 0 ||
              put(r, "worst_fault",
                  s->worst_fault == CELFLIP_OK ? none() : status_name(s->worst_fault)) < 0 ||
              put(r, "skipped_forms", skipped_list(s)) < 0 ||
              put(r, "skipped_forms_left_out",
                  PyLong_FromUnsignedLongLong(s->skipped_forms_left_out)) < 0 ||
              put(r, "texts", texts_list(d->memory->decoder)) < 0))
        Py_CLEAR(r);
    return r;
}

/* Line i is text[ends[i-1] : ends[i]], starting from 0. For example, ends 2, 2, 5 over "abcde"
   give "ab", "", "cde". The store is not cleared, so each call returns every kept line.
   check_usable is needed because free_decoder frees the store. */
static PyObject* decoder_report_lines(Decoder* d, PyObject* unused) {
    const line_store* s;
    PyObject* list;
    size_t start = 0;
    (void)unused;
    if (!check_usable(d)) return NULL;
    s = &d->memory->report;
    list = PyList_New((Py_ssize_t)s->count);
    for (size_t i = 0; list && i < s->count; ++i) {
        PyObject* line =
            PyUnicode_DecodeLatin1(s->text + start, (Py_ssize_t)(s->ends[i] - start), NULL);
        if (!line)
            Py_CLEAR(list);
        else
            PyList_SET_ITEM(list, (Py_ssize_t)i, line);
        /* The next line starts where this one ended. */
        start = s->ends[i];
    }
    if (list && s->left_out) {
        /* For example, 3 dropped lines add "(3 more report lines not kept)" as a last item. */
        PyObject* note = PyUnicode_FromFormat("(%llu more report lines not kept)", s->left_out);
        /* PyList_Append takes its own reference, so note is dropped in every case. */
        if (!note || PyList_Append(list, note) < 0) Py_CLEAR(list);
        Py_XDECREF(note);
    }
    return list;
}

static PyObject* decoder_get_closed(Decoder* d, void* closure) {
    (void)closure;
    return PyBool_FromLong(d->closed);
}

static PyMethodDef decoder_methods[] = {
    {"close", (PyCFunction)decoder_close, METH_NOARGS,
     "Frees the decoder (at once, or when the last view of a frame's pixels goes)."},
    {"_prefetch", (PyCFunction)decoder_prefetch, METH_NOARGS,
     "Decodes the next frame now and keeps it to hand out next; None at the end."},
    {"_describe", (PyCFunction)decoder_describe, METH_NOARGS,
     "The library's description of the input so far, as a dict."},
    {"_report_lines", (PyCFunction)decoder_report_lines, METH_NOARGS,
     "The report lines so far, as a list of str."},
    {NULL}};

static PyGetSetDef decoder_getset[] = {
    {"closed", (getter)decoder_get_closed, NULL, "True once close() was called.", NULL}, {NULL}};

/* iter(decoder) returns the decoder itself, so a decoder can be walked only once. */
static PyObject* iter_self(PyObject* self) {
    Py_INCREF(self);
    return self;
}

/* Py_TPFLAGS_BASETYPE allows subclassing. decoder_new receives the subclass as type and allocates
   through its tp_alloc. */
static PyTypeObject DecoderType = {
    PyVarObject_HEAD_INIT(NULL, 0).tp_name = "celflip._celflip.Decoder",
    .tp_doc = "Decoder(data, max_buffer_bytes=-1, max_frames=0): the frames of an IFF file "
              "held in data (bytes, or a buffer nobody changes while the decoder lives).",
    .tp_basicsize = sizeof(Decoder),
    .tp_dealloc = (destructor)decoder_dealloc,
    .tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE,
    .tp_iter = iter_self,
    .tp_iternext = (iternextfunc)decoder_iternext,
    .tp_methods = decoder_methods,
    .tp_getset = decoder_getset,
    .tp_new = decoder_new,
};

/* The module keeps its state in the C statics above rather than in per-module state, hence m_size
   -1. */
static struct PyModuleDef module = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "celflip._celflip",
    .m_doc = "Amiga IFF pictures and animations decoded by libcelflip (use the celflip package).",
    .m_size = -1,
};

/* All types are readied and the interned strings made before any frame or decoder can exist.
   FrameMemory is readied but not exported. */
PyMODINIT_FUNC PyInit__celflip(void) {
    PyObject* m;
    if (PyType_Ready(&FrameMemoryType) < 0 || PyType_Ready(&FrameType) < 0 ||
        PyType_Ready(&DecoderType) < 0)
        return NULL;
    mode_p = PyUnicode_InternFromString("P");
    mode_rgb = PyUnicode_InternFromString("RGB");
    mode_rgba = PyUnicode_InternFromString("RGBA");
    release_name = PyUnicode_InternFromString("release");
    if (!mode_p || !mode_rgb || !mode_rgba || !release_name) return NULL;
    m = PyModule_Create(&module);
    if (!m) return NULL;
    /* PyModule_AddObject takes over these references when it succeeds. */
    Py_INCREF(&DecoderType);
    Py_INCREF(&FrameType);
    if (PyModule_AddObject(m, "Decoder", (PyObject*)&DecoderType) < 0 ||
        PyModule_AddObject(m, "Frame", (PyObject*)&FrameType) < 0 ||
        PyModule_AddStringConstant(m, "library_version", celflip_version()) < 0) {
        Py_DECREF(m);
        return NULL;
    }
    return m;
}
