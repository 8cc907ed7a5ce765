#include "platform/desktop_still.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <system_error>

namespace blankwatch {

namespace {

struct ConnectionCloser {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPtr<Reply> owned(Reply* reply)
{
    return ReplyPtr<Reply>(reply, &std::free);
}

const xcb_screen_t* screen_number(const xcb_setup_t* setup, int number)
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < number && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    return screens.rem > 0 ? screens.data : nullptr;
}

// Whether the root's pixels come as B, G, R, X bytes: 32 bits a pixel, least
// significant byte first, red in the third byte.
bool root_is_bgrx(const xcb_setup_t* setup, const xcb_screen_t& screen)
{
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        return false;
    }
    bool bits_fit = false;
    for (xcb_format_iterator_t formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0;
         xcb_format_next(&formats)) {
        if (formats.data->depth == screen.root_depth) {
            bits_fit = formats.data->bits_per_pixel == 32 && formats.data->scanline_pad == 32;
        }
    }
    for (xcb_depth_iterator_t depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem > 0;
         xcb_depth_next(&depths)) {
        for (xcb_visualtype_iterator_t visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
             xcb_visualtype_next(&visuals)) {
            const xcb_visualtype_t& visual = *visuals.data;
            if (visual.visual_id == screen.root_visual) {
                return bits_fit && visual._class == XCB_VISUAL_CLASS_TRUE_COLOR && visual.red_mask == 0xff0000 &&
                       visual.green_mask == 0xff00 && visual.blue_mask == 0xff;
            }
        }
    }
    return false;
}

DesktopStill read_desktop()
{
    int number = 0;
    const std::unique_ptr<xcb_connection_t, ConnectionCloser> connection(xcb_connect(nullptr, &number));
    if (xcb_connection_has_error(connection.get()) != 0) {
        return {};
    }
    xcb_connection_t* const c = connection.get();
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = screen_number(setup, number);
    if (screen == nullptr || !root_is_bgrx(setup, *screen)) {
        return {};
    }
    // A compositing manager owns _NET_WM_CM_S<screen> while it runs; it blends
    // the overlay with the desktop, and no still is needed.
    const std::string compositor = "_NET_WM_CM_S" + std::to_string(number);
    const xcb_intern_atom_cookie_t atom_cookie =
        xcb_intern_atom(c, 0, static_cast<std::uint16_t>(compositor.size()), compositor.c_str());
    // The root's size now: RandR may have changed it since the setup was sent.
    const xcb_get_geometry_cookie_t geometry_cookie = xcb_get_geometry(c, screen->root);
    const auto atom = owned(xcb_intern_atom_reply(c, atom_cookie, nullptr));
    const auto geometry = owned(xcb_get_geometry_reply(c, geometry_cookie, nullptr));
    if (!atom || !geometry || geometry->width == 0 || geometry->height == 0) {
        return {};
    }
    const auto owner = owned(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr));
    if (!owner || owner->owner != XCB_NONE) {
        return {};
    }
    const auto image = owned(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, geometry->width, geometry->height,
                      ~std::uint32_t{0}),
        nullptr));
    DesktopStill still;
    still.width = geometry->width;
    still.height = geometry->height;
    still.stride = static_cast<std::size_t>(still.width) * 4;
    const std::size_t size = still.stride * static_cast<std::size_t>(still.height);
    if (!image || static_cast<std::size_t>(xcb_get_image_data_length(image.get())) != size) {
        return {};
    }
    still.pixels.resize(size);
    std::memcpy(still.pixels.data(), xcb_get_image_data(image.get()), size);
    // The fourth byte is whatever the server keeps there; an opaque picture has 0xff.
    for (std::size_t i = 3; i < size; i += 4) {
        still.pixels[i] = 0xff;
    }
    return still;
}

}  // namespace

std::future<DesktopStill> start_reading_desktop()
{
    // Without the thread, or the memory, the overlay reads the screen itself.
    const auto read = []() noexcept {
        try {
            return read_desktop();
        } catch (const std::bad_alloc&) {
            return DesktopStill{};
        }
    };
    try {
        return std::async(std::launch::async, read);
    } catch (const std::system_error&) {
        std::promise<DesktopStill> nothing;
        nothing.set_value(DesktopStill{});
        return nothing.get_future();
    }
}

}  // namespace blankwatch
