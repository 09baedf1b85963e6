/*
 * Makes, shows and destroys an OpenGL 4.5 core context by one of two routes. createGlContext tries
 * the SDL window first, if SDL's video system is up, and falls back to a surfaceless EGL display
 * when that fails. The fields that a route fills in tell destroyGlContext and swapGlContext later
 * which one was taken.
 */
#include "platform/GlContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL.h>

#include <new>

namespace platform {

// A usable context has either the SDL pair or the EGL pair set. The null defaults matter:
// destroyGlContext also receives objects that were filled in only halfway.
class GlContext {
public:
    // Windowed.
    SDL_Window* window = nullptr;
    SDL_GLContext sdlContext = nullptr;
    // Headless.
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext eglContext = EGL_NO_CONTEXT;
};

namespace {

bool createWindowed(GlContext& context)
{
    // The main window is the process's only SDL window, so the first one made.
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    // No context has been current on this thread yet, so the window is looked up by SDL's first
    // window ID.
    if (!window)
        window = SDL_GetWindowFromID(1);
    if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL))
        return false;
    // SDL reads these attributes while creating the context, so they must be set before that call.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    context.sdlContext = SDL_GL_CreateContext(window);
    if (!context.sdlContext)
        return false;
    // Stored only after success, because a non-null window is what glContextHasWindow takes as
    // proof of the windowed route.
    context.window = window;
    return true;
}

const char* createHeadless(GlContext& context)
{
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay)
        context.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (context.display == EGL_NO_DISPLAY)
        return "EGL: no surfaceless display";
    if (!eglInitialize(context.display, nullptr, nullptr)) {
        // Reset so that destroyGlContext makes no EGL calls on a display that was never
        // initialised.
        context.display = EGL_NO_DISPLAY;
        return "EGL: cannot initialise the display";
    }
    if (!eglBindAPI(EGL_OPENGL_API))
        return "EGL: no OpenGL API";
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig also succeeds when nothing matches, so the count has to be checked as well.
    if (!eglChooseConfig(context.display, configAttributes, &config, 1, &count) || count < 1)
        return "EGL: no OpenGL configuration";
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    context.eglContext = eglCreateContext(context.display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context.eglContext == EGL_NO_CONTEXT)
        return "EGL: no OpenGL 4.5 core context";
    if (!eglMakeCurrent(context.display, EGL_NO_SURFACE, EGL_NO_SURFACE, context.eglContext))
        return "EGL: cannot make the context current without a surface";
    return nullptr;
}

} // namespace

GlContext* createGlContext(const char** error) noexcept
{
    GlContext* context = new (std::nothrow) GlContext();
    if (!context) {
        *error = "out of memory";
        return nullptr;
    }
    if (SDL_WasInit(SDL_INIT_VIDEO) && createWindowed(*context))
        return context;
    if (const char* failure = createHeadless(*context)) {
        *error = failure;
        // Handles every stage of failure, since it releases just what the fields say was made.
        destroyGlContext(context);
        return nullptr;
    }
    return context;
}

void destroyGlContext(GlContext* context) noexcept
{
    if (!context)
        return;
    if (context->sdlContext)
        SDL_GL_DeleteContext(context->sdlContext);
    if (context->display != EGL_NO_DISPLAY) {
        // A context that is still current would only be marked for deletion, so it is released
        // from the thread first.
        eglMakeCurrent(context->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context->eglContext != EGL_NO_CONTEXT)
            eglDestroyContext(context->display, context->eglContext);
        // The display stays initialised: the process's one surfaceless display is shared by every
        // context, and terminating it unloads the driver each time.
    }
    delete context;
}

bool glContextHasWindow(const GlContext* context) noexcept
{
    return context && context->window;
}

void swapGlContext(GlContext* context, int32_t syncInterval) noexcept
{
    if (!glContextHasWindow(context))
        return;
    // The interval applies to the current context, so this one must be current on the calling
    // thread.
    SDL_GL_SetSwapInterval(syncInterval > 0 ? 1 : 0);
    SDL_GL_SwapWindow(context->window);
}

} // namespace platform
