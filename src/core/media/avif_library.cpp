// libavif is opened when the first AVIF picture is decoded (lazy_library.h), on the picture pool:
// with its codecs (dav1d, libgav1, aom, rav1e, SVT-AV1) and their libraries it was a third of what
// the start spent opening libApp.so. Without it the decoder cannot be made, and the picture fails
// as an undecodable one does.
#include <avif/avif.h>

#include "core/media/image_codec.h"
#include "core/media/lazy_library.h"

namespace {

void* avif() {
  static void* const library = lazy_library::open(LYRANO_AVIF_SONAME, "pictures");
  return library;
}

}  // namespace

namespace image_codec {

void openDecoderLibrary() { avif(); }

}  // namespace image_codec

LYRANO_LAZY_FORWARD(avif, avifDecoder*, avifDecoderCreate, (void), (), nullptr)
LYRANO_LAZY_FORWARD_VOID(avif, avifDecoderDestroy, (avifDecoder * decoder), (decoder))
LYRANO_LAZY_FORWARD(avif, avifResult, avifDecoderSetIOMemory,
                    (avifDecoder * decoder, const uint8_t* data, size_t size), (decoder, data, size),
                    AVIF_RESULT_UNKNOWN_ERROR)
LYRANO_LAZY_FORWARD(avif, avifResult, avifDecoderParse, (avifDecoder * decoder), (decoder),
                    AVIF_RESULT_UNKNOWN_ERROR)
LYRANO_LAZY_FORWARD(avif, avifResult, avifDecoderNextImage, (avifDecoder * decoder), (decoder),
                    AVIF_RESULT_UNKNOWN_ERROR)
LYRANO_LAZY_FORWARD(avif, avifResult, avifDecoderReset, (avifDecoder * decoder), (decoder),
                    AVIF_RESULT_UNKNOWN_ERROR)
LYRANO_LAZY_FORWARD_VOID(avif, avifRGBImageSetDefaults, (avifRGBImage * rgb, const avifImage* image),
                         (rgb, image))
LYRANO_LAZY_FORWARD(avif, avifResult, avifImageYUVToRGB, (const avifImage* image, avifRGBImage* rgb),
                    (image, rgb), AVIF_RESULT_UNKNOWN_ERROR)
LYRANO_LAZY_FORWARD(avif, const char*, avifResultToString, (avifResult result), (result),
                    "libavif is not available")
