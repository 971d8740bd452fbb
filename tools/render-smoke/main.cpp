// korvel-render-smoke dx9|dx8|opengl [frames]: opens a 640 x 480 window and draws one scene
// (a sprite, a line of text, a lit mesh on a blue ground) through that back end of the
// drawing interface, frame after frame, then exits 0; 1 when the back end cannot start.
// The program has a main of its own rather than SDL's.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/render/glx.hpp"
#include "platform/render/window_system_names.hpp"

using namespace korvel;

namespace {

// The mesh part leaves lighting and the depth test on, and texturing and blending off, so the
// sprite part has to set all four back at the start of each frame.
void draw_scene(unsigned sprite, unsigned font) {
    glxViewport(0, 0, 640, 480);
    glxClearColor(0.1f, 0.2f, 0.45f, 1);
    glxClearDepth(1);
    glxClear(GLX_COLOR_BUFFER_BIT | GLX_DEPTH_BUFFER_BIT);
    glxMatrixMode(GLX_PROJECTION);
    glxLoadIdentity();
    glxPerspective(45, 4.0 / 3.0, 1, 100);
    glxMatrixMode(GLX_MODELVIEW);
    glxLoadIdentity();

    glxDisable(GLX_LIGHTING);
    glxDisable(GLX_DEPTH_TEST);
    glxEnable(GLX_TEXTURE_2D);
    glxEnable(GLX_BLEND);
    glxBlendFunc(GLX_SRC_ALPHA, GLX_ONE_MINUS_SRC_ALPHA);
    glxBindTexture(GLX_TEXTURE_2D, sprite);
    glxColor4fSet(1, 1, 1, 1);
    glxPushMatrix();
    // At depth 6 a 45-degree view is about 2.49 units high on each side of the centre and 3.31
    // wide, so sprite, text and mesh all stay in the picture.
    glxTranslatef(-1.5f, 0.5f, -6);
    glxRotateZf(30);
    glxDrawRect(-1, -1, 0, 0, 1, 1, 1, 1);
    glxPopMatrix();

    glxBindTexture(GLX_TEXTURE_2D, font);
    // One colour packed into a single float slot, repeated as the fourth float of each text
    // vertex.
    const float c = glx_color_slot(glxMakeColor4f(1, 0.6f, 0, 1));
    std::vector<float> text;
    for (int g = 0; g < 4; ++g) {
        // Quads 0.8 wide step by 0.9, which leaves a gap of 0.1: the first starts at -2, the
        // fourth at 0.7.
        const float x = -2 + float(g) * 0.9f, y = -2.2f;
        const float quad[6][2] = {{x, y}, {x, y + 0.8f}, {x + 0.8f, y + 0.8f}, {x, y}, {x + 0.8f, y + 0.8f}, {x + 0.8f, y}};
        // The last two floats come out as 0 or 1 at the corners, so each quad shows the whole font
        // texture.
        for (const auto& p : quad) text.insert(text.end(), {p[0], p[1], -6, c, (p[0] - x) / 0.8f, (p[1] - y) / 0.8f});
    }
    // Six floats a vertex, and 24 vertices from four quads of two triangles; without an index list
    // the vertices are taken in order.
    glxDrawArray(GLX_TRIANGLES, GLX_BIT_POSITION | GLX_BIT_COLOR | GLX_BIT_TEXTURE, text.data(), 6, 24, nullptr, 0);

    glxDisable(GLX_TEXTURE_2D);
    glxDisable(GLX_BLEND);
    glxEnable(GLX_DEPTH_TEST);
    glxEnable(GLX_LIGHTING);
    glxEnable(GLX_LIGHT0);
    const float sun[4] = {0.3f, 0.5f, 1, 0}, white[4] = {1, 1, 1, 1}, grey[4] = {0.2f, 0.2f, 0.2f, 1};
    // The fourth component 0 makes this a direction rather than a place. In OpenGL terms it is
    // turned by the current modelview matrix, so it is set before the mesh's own transform is
    // pushed.
    glxLightfv(GLX_LIGHT0, GLX_POSITION, sun);
    glxLightfv(GLX_LIGHT0, GLX_DIFFUSE, white);
    glxLightModelfv(GLX_LIGHT_MODEL_AMBIENT, grey);
    glxMaterialfv(GLX_FRONT_AND_BACK, GLX_AMBIENT_AND_DIFFUSE, white);
    const float q[4] = {0.9238795f, 0.3826834f, 0, 0}, t[3] = {1.5f, 0.3f, -6};
    glxPushMatrix();
    glxPivotv4fv3f(q, t);
    glxColor4fSet(0.2f, 0.9f, 0.3f, 1);
    // Seven floats a vertex: position, normal, and one unused slot that the place-holder flag
    // accounts for. The colour comes from the call above instead.
    const float mesh[4 * 7] = {-1, -1, 0, 0, 0, 1, 0, 1, -1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 0, -1, 1, 0, 0, 0, 1, 0};
    const std::uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    glxDrawArray(GLX_TRIANGLES, GLX_BIT_POSITION | GLX_BIT_NORMAL | GLX_BIT_COLOR_PLACE_HOLDER, mesh, 7, 4, idx, 6);
    glxPopMatrix();
}

unsigned checker(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const unsigned name = glxGenOneTexture();
    glxBindTexture(GLX_TEXTURE_2D, name);
    std::vector<std::uint8_t> px;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Squares of 2 x 2 pixels: (3, 0) gives 1 + 0, odd, so white; (3, 2) gives 1 + 1,
            // even, so coloured.
            const bool on = ((x / 2) + (y / 2)) % 2 == 0;
            px.insert(px.end(), {on ? r : std::uint8_t(255), on ? g : std::uint8_t(255), on ? b : std::uint8_t(255), 255});
        }
    glxTexImage2D(GLX_TEXTURE_2D, 0, GLX_RGBA, 8, 8, 0, GLX_RGBA, GLX_UNSIGNED_BYTE, px.data());
    glxTexParameteri(GLX_TEXTURE_2D, GLX_TEXTURE_MAG_FILTER, int(GLX_LINEAR));
    // Only level 0 is uploaded, and OpenGL's default minifying filter expects mipmaps, so a plain
    // linear filter must be chosen.
    glxTexParameteri(GLX_TEXTURE_2D, GLX_TEXTURE_MIN_FILTER, int(GLX_LINEAR));
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string which = argc > 1 ? argv[1] : "dx9";
    const int frames = argc > 2 ? std::atoi(argv[2]) : 40;
    // Any other name falls back to dx9.
    const unsigned renderer = which == "dx8" ? GLX_DX8 : which == "opengl" ? GLX_OPENGL : GLX_DX9;
    // SDL needs this before SDL_Init because the program supplies its own main.
    SDL_SetMainReady();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::printf("SDL: %s\n", SDL_GetError());
        return 1;
    }
    const GlxLookup lookup = glx_lookup_for(renderer);
    glx_fill_table(renderer, lookup);
    const bool gl = renderer == GLX_OPENGL;
    SDL_Window* window = SDL_CreateWindow("Korvel render smoke", 0, 0, 640, 480, gl ? SDL_WINDOW_OPENGL : 0);
    auto create = reinterpret_cast<GlxCreateContextFn>(lookup("glxCreateContext"));
    auto make_current = reinterpret_cast<GlxMakeCurrentFn>(lookup("glxMakeCurrent"));
    auto swap = reinterpret_cast<GlxSwapBuffersFn>(lookup("glxSwapBuffers"));
    // Without a window or a create function the context stays null, and the test below then stops
    // before make_current is called.
    void* context = window && create ? create(window) : nullptr;
    if (!context || !make_current(window, context)) {
        std::printf("%s: no drawing context\n", which.c_str());
        return 1;
    }
    // Textures belong to a context, so they are made once it is current.
    const unsigned sprite = checker(220, 40, 40), font = checker(40, 40, 40);
    int answers = 0;
    for (int f = 0; f < frames; ++f) {
        draw_scene(sprite, font);
        // A back end without a swap function of its own is presented by SDL. The answers are
        // or-ed, so a non-zero one from any frame still shows in the last line.
        if (swap)
            answers |= swap();
        else
            SDL_GL_SwapWindow(window);
        SDL_Event e;
        // Events are drained and dropped, so closing the window does not end the run; the frame
        // count does.
        while (SDL_PollEvent(&e)) {
        }
        SDL_Delay(50);
    }
    std::printf("%s: %d frames drawn, swap answers %d\n", which.c_str(), frames, answers);
    reinterpret_cast<GlxDeleteContextFn>(lookup("glxDeleteContext"))(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
