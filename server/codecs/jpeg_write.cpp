// JPEG writer on libjpeg. libjpeg reports errors through error_exit, which
// longjmps here; every libjpeg call is therefore made from a small function
// whose locals are trivially destructible, with the compression state on the
// heap, and a failing sink's exception is carried across libjpeg.
#include "codecs/jpeg_write.h"

#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>

#include <csetjmp>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"

namespace qv {

namespace {

constexpr int kMinQuality = 10;
constexpr int kMaxQuality = 100;
constexpr std::size_t kOutputBufferSize = 64 * 1024;

struct JpegWriteState {
    jpeg_compress_struct cinfo = {};
    jpeg_error_mgr errors = {};
    jpeg_destination_mgr destination = {};
    jpeg_progress_mgr progress = {};
    std::jmp_buf jump;
    int messageCode = 0;

    ByteSink* sink = nullptr;
    std::exception_ptr sinkFailure;
    std::vector<JOCTET> buffer = std::vector<JOCTET>(kOutputBufferSize);
    const Raster* picture = nullptr;
    int quality = kMaxQuality;

    ~JpegWriteState() { jpeg_destroy_compress(&cinfo); }
};

JpegWriteState* stateOf(j_common_ptr cinfo)
{
    return static_cast<JpegWriteState*>(cinfo->client_data);
}

void onJpegError(j_common_ptr cinfo)
{
    JpegWriteState* state = stateOf(cinfo);
    state->messageCode = cinfo->err->msg_code;
    std::longjmp(state->jump, 1);
}

// Leaves libjpeg by its error path once the deadline has passed.
void onJpegProgress(j_common_ptr cinfo)
{
    if (deadlinePassed())
        std::longjmp(stateOf(cinfo)->jump, 1);
}

// Warnings and trace messages are ignored.
void onJpegMessage(j_common_ptr, int) {}
void onJpegOutput(j_common_ptr) {}

void initDestination(j_compress_ptr cinfo)
{
    JpegWriteState* state = stateOf(reinterpret_cast<j_common_ptr>(cinfo));
    cinfo->dest->next_output_byte = state->buffer.data();
    cinfo->dest->free_in_buffer = state->buffer.size();
}

// Sends n bytes of the buffer to the sink; on failure keeps the sink's
// exception and leaves libjpeg by its error path.
void sendBuffer(j_compress_ptr cinfo, std::size_t n)
{
    JpegWriteState* state = stateOf(reinterpret_cast<j_common_ptr>(cinfo));
    bool failed = false;
    try {
        state->sink->write(state->buffer.data(), n);
    } catch (...) {
        state->sinkFailure = std::current_exception();
        failed = true;
    }
    // Outside the handler: longjmp must not leave a catch block.
    if (failed)
        std::longjmp(state->jump, 1);
}

boolean emptyOutputBuffer(j_compress_ptr cinfo)
{
    // libjpeg's contract: the whole buffer is sent, whatever free_in_buffer says.
    JpegWriteState* state = stateOf(reinterpret_cast<j_common_ptr>(cinfo));
    sendBuffer(cinfo, state->buffer.size());
    cinfo->dest->next_output_byte = state->buffer.data();
    cinfo->dest->free_in_buffer = state->buffer.size();
    return TRUE;
}

void termDestination(j_compress_ptr cinfo)
{
    JpegWriteState* state = stateOf(reinterpret_cast<j_common_ptr>(cinfo));
    sendBuffer(cinfo, state->buffer.size() - cinfo->dest->free_in_buffer);
}

// All libjpeg calls of one file; false when libjpeg or the sink failed.
bool runJpegWrite(JpegWriteState* state)
{
    if (setjmp(state->jump))
        return false;

    jpeg_compress_struct* cinfo = &state->cinfo;
    jpeg_create_compress(cinfo);
    cinfo->dest = &state->destination;
    cinfo->progress = &state->progress;

    const Raster& picture = *state->picture;
    cinfo->image_width = static_cast<JDIMENSION>(picture.width());
    cinfo->image_height = static_cast<JDIMENSION>(picture.height());
    cinfo->input_components = 3;
    // Rows are stored blue, green, red; the colour conversion reads them so
    // and computes what it computes for red, green, blue.
    cinfo->in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, state->quality, TRUE);
    // YCbCr with chroma halved both ways (4:2:0).
    cinfo->comp_info[0].h_samp_factor = 2;
    cinfo->comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < 3; ++c) {
        cinfo->comp_info[c].h_samp_factor = 1;
        cinfo->comp_info[c].v_samp_factor = 1;
    }
    cinfo->dct_method = JDCT_FLOAT;
    cinfo->optimize_coding = TRUE;
    cinfo->write_JFIF_header = TRUE;
    cinfo->JFIF_major_version = 1;
    cinfo->JFIF_minor_version = 1;
    cinfo->density_unit = 0;
    cinfo->X_density = 1;
    cinfo->Y_density = 1;
    cinfo->write_Adobe_marker = FALSE;
    jpeg_simple_progression(cinfo);
    jpeg_start_compress(cinfo, TRUE);

    // libjpeg only reads the rows it is given.
    for (int y = 0; y < picture.height(); ++y) {
        JSAMPROW rows[1] = {const_cast<JSAMPLE*>(picture.row(y))};
        jpeg_write_scanlines(cinfo, rows, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

void writeJpeg(const Raster& picture, int quality, ByteSink& sink)
{
    auto state = std::make_unique<JpegWriteState>();
    state->sink = &sink;
    state->picture = &picture;
    state->quality = quality;
    state->cinfo.err = jpeg_std_error(&state->errors);
    state->errors.error_exit = onJpegError;
    state->errors.emit_message = onJpegMessage;
    state->errors.output_message = onJpegOutput;
    state->cinfo.client_data = state.get();
    state->progress.progress_monitor = onJpegProgress;
    state->destination.init_destination = initDestination;
    state->destination.empty_output_buffer = emptyOutputBuffer;
    state->destination.term_destination = termDestination;
    // A guess, not a bound: photos at high quality stay below a byte per pixel.
    sink.expectSize(static_cast<std::size_t>(picture.width()) * static_cast<std::size_t>(picture.height()));
    if (runJpegWrite(state.get()))
        return;
    if (state->sinkFailure)
        std::rethrow_exception(state->sinkFailure);
    checkDeadline();
    throw Error("JPEG error #" + std::to_string(state->messageCode));
}

}  // namespace

int jpegQuality(int quality)
{
    return (quality < kMinQuality || quality > kMaxQuality) ? kMaxQuality : quality;
}

void EncodeJpeg(const Raster& picture, int quality, ByteSink& sink)
{
    if (picture.empty())
        return;
    if (picture.format() == PixelFormat::Bgr24) {
        writeJpeg(picture, jpegQuality(quality), sink);
        return;
    }
    Raster converted = picture.copy();
    converted.convertTo24();
    writeJpeg(converted, jpegQuality(quality), sink);
}

}  // namespace qv
