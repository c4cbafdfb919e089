// A GStreamer source element for the app's URL scheme. WebKitGTK's media
// player asks GStreamer for a source of the URI (before 2.54.5 WebKit's own
// source did not fetch custom schemes at all), and this element answers from the same URL resolution and
// lookup as the request handler. The web process loads it as a plugin, so the
// plugin links the program's media table itself (the program holds the rest).
//
// The element works on the decoded file in memory: it reports the size, is
// seekable, and hands out slices of the one decoded buffer without copying,
// so demuxers can pull any range and looping video can seek back to the start.
#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "app_config.h"
#include "asset_table.h"
#include "build_config.h"
#include "gobject_ptr.h"
#include "request_handler.h"

// GST_PLUGIN_DEFINE names the package through this macro.
#define PACKAGE ORVANE_PRODUCT_NAME

namespace {

using orvane::linux_shell::bytes_owning;
using orvane::linux_shell::UniqueGBytes;

GST_DEBUG_CATEGORY_STATIC(asset_src_debug);
#define GST_CAT_DEFAULT asset_src_debug

const orvane::RequestHandler& request_handler() {
  static const orvane::RequestHandler handler(orvane::media_assets(),
                                              std::string(orvane::app_config().origin));
  return handler;
}

// The element's own state, kept apart from the GObject instance struct.
struct SourceState {
  std::string uri;
  UniqueGBytes file;     // the decoded file, once started
  std::string file_uri;  // the URI `file` was decoded for
};

struct OrvaneAssetSrc {
  GstBaseSrc parent;
  SourceState* state;
};

struct OrvaneAssetSrcClass {
  GstBaseSrcClass parent_class;
};

GType orvane_asset_src_get_type();
void orvane_asset_src_uri_handler_init(gpointer iface, gpointer);

G_DEFINE_TYPE_WITH_CODE(OrvaneAssetSrc, orvane_asset_src, GST_TYPE_BASE_SRC,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_URI_HANDLER,
                                              orvane_asset_src_uri_handler_init))

OrvaneAssetSrc* asset_src(gpointer object) { return reinterpret_cast<OrvaneAssetSrc*>(object); }

GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

void orvane_asset_src_init(OrvaneAssetSrc* self) {
  self->state = new SourceState();
  gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_BYTES);
  gst_base_src_set_dynamic_size(GST_BASE_SRC(self), FALSE);
}

void finalize(GObject* object) {
  delete std::exchange(asset_src(object)->state, nullptr);
  G_OBJECT_CLASS(orvane_asset_src_parent_class)->finalize(object);
}

gboolean start(GstBaseSrc* base) {
  SourceState& state = *asset_src(base)->state;
  // Typefinding starts and stops the source twice before the pipeline pulls
  // from it: three starts for every opening of the overlay (GST_DEBUG
  // basesrc:5), each of which decoded the whole video again, about 8 ms for
  // exist.mp4 here. The decoded file stays until the URI changes.
  if (state.file && state.file_uri == state.uri) return TRUE;
  std::optional<orvane::ResolvedAsset> asset = request_handler().resolve(state.uri);
  if (!asset) {
    GST_ELEMENT_ERROR(base, RESOURCE, NOT_FOUND, (nullptr), ("no asset for %s", state.uri.c_str()));
    return FALSE;
  }
  GST_DEBUG_OBJECT(base, "%s: %zu bytes", state.uri.c_str(), asset->bytes.size());
  state.file = bytes_owning(std::move(asset->bytes));
  state.file_uri = state.uri;
  return TRUE;
}

gboolean stop(GstBaseSrc*) { return TRUE; }

gboolean get_size(GstBaseSrc* base, guint64* size) {
  const SourceState& state = *asset_src(base)->state;
  if (!state.file) return FALSE;
  *size = g_bytes_get_size(state.file.get());
  return TRUE;
}

gboolean is_seekable(GstBaseSrc*) { return TRUE; }

gboolean do_seek(GstBaseSrc* base, GstSegment* segment) {
  const SourceState& state = *asset_src(base)->state;
  if (segment->format != GST_FORMAT_BYTES || !state.file) return FALSE;
  if (segment->start > g_bytes_get_size(state.file.get())) return FALSE;
  segment->position = segment->start;
  segment->time = segment->start;
  return TRUE;
}

GstFlowReturn create(GstBaseSrc* base, guint64 offset, guint length, GstBuffer** buffer) {
  const SourceState& state = *asset_src(base)->state;
  if (!state.file) return GST_FLOW_FLUSHING;
  const gsize size = g_bytes_get_size(state.file.get());
  if (offset >= size) return GST_FLOW_EOS;
  const gsize count = std::min<gsize>(length, size - offset);
  UniqueGBytes slice(g_bytes_new_from_bytes(state.file.get(), offset, count));
  GstBuffer* out = gst_buffer_new_wrapped_bytes(slice.get());
  GST_BUFFER_OFFSET(out) = offset;
  GST_BUFFER_OFFSET_END(out) = offset + count;
  *buffer = out;
  return GST_FLOW_OK;
}

void orvane_asset_src_class_init(OrvaneAssetSrcClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = finalize;
  auto* element_class = GST_ELEMENT_CLASS(klass);
  gst_element_class_add_static_pad_template(element_class, &src_template);
  gst_element_class_set_static_metadata(element_class, "Orvane asset source", "Source/File",
                                        "Reads the program's embedded files by URI",
                                        "Orvane System");
  auto* base_class = GST_BASE_SRC_CLASS(klass);
  base_class->start = start;
  base_class->stop = stop;
  base_class->get_size = get_size;
  base_class->is_seekable = is_seekable;
  base_class->do_seek = do_seek;
  base_class->create = create;
}

// ---- GstURIHandler -------------------------------------------------------------

GstURIType uri_type(GType) { return GST_URI_SRC; }

const gchar* const* uri_protocols(GType) {
  static const std::string scheme(orvane::app_config().scheme);
  static const gchar* const protocols[] = {scheme.c_str(), nullptr};
  return protocols;
}

gchar* get_uri(GstURIHandler* handler) {
  const SourceState& state = *asset_src(handler)->state;
  return state.uri.empty() ? nullptr : g_strdup(state.uri.c_str());
}

gboolean set_uri(GstURIHandler* handler, const gchar* uri, GError** error) {
  GstState current = GST_STATE(handler);
  if (current == GST_STATE_PLAYING || current == GST_STATE_PAUSED) {
    g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_STATE,
                "the URI cannot change while the source is running");
    return FALSE;
  }
  if (uri == nullptr) {
    g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_URI, "no URI given");
    return FALSE;
  }
  SourceState& state = *asset_src(handler)->state;
  state.uri = uri;
  if (state.file_uri != state.uri) state.file.reset();
  return TRUE;
}

void orvane_asset_src_uri_handler_init(gpointer iface, gpointer) {
  auto* handler = static_cast<GstURIHandlerInterface*>(iface);
  handler->get_type = uri_type;
  handler->get_protocols = uri_protocols;
  handler->get_uri = get_uri;
  handler->set_uri = set_uri;
}

// playbin makes the source of a URI from the highest-ranked element that
// claims its scheme. From WebKitGTK 2.54.5 ("Fix loading of media content
// over custom URI schemes") WebKit's own source, webkitwebsrc, registered in
// the web process at GST_RANK_PRIMARY + 100, claims every scheme registered
// with the web context, ours included; 2.54.3 claimed only http, https and
// blob. It then fetches the video through the page's scheme handler, whose
// table holds no videos, gets the document, and the player fails with "No
// decoder available for type 'text/html'": on Debian 13's 2.54.5-1~deb13u1
// every video of the window suite and the demo-video test failed so; with
// 2.54.3 from the same archive, or with this rank on 2.54.5 and on Debian
// 12's 2.50.6, all passed. The margin of 900 over WebKit's rank is there so
// that WebKit moving its own within GStreamer's usual steps does not undo
// it; tests/host/demo-video.test.mjs names the element the web process
// chose. GStreamer's own GST_PLUGIN_FEATURE_RANK=orvanesrc:primary gives
// back the rank it had before. It can go if the web view serves the videos
// itself, with byte ranges, as well as this element does (docs/media.md).
constexpr guint kSourceRank = GST_RANK_PRIMARY + 1000;

gboolean plugin_init(GstPlugin* plugin) {
  GST_DEBUG_CATEGORY_INIT(asset_src_debug, "orvanesrc", 0, "Orvane asset source");
  return gst_element_register(plugin, "orvanesrc", kSourceRank, orvane_asset_src_get_type());
}

}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, orvanesrc,
                  "Serves the program's embedded files to media pipelines", plugin_init, ORVANE_VERSION,
                  "Proprietary", ORVANE_PRODUCT_NAME, ORVANE_PRODUCT_NAME)
