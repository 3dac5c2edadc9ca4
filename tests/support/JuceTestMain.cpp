#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#if JUCE_LINUX
#include <dlfcn.h>
#endif

namespace
{
// A plug-in build of JUCE leaves X error handling to its host. On a bare X server without a window manager
// (Xvfb) some window-manager atoms do not exist, and Xlib's default handler would end the test program on the
// first window that sets them; like a host, ignore such errors. The library is never closed, so leak reports
// about its caches can still name it.
void tolerateXErrors()
{
#if JUCE_LINUX
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW))
        if (auto setHandler = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
#endif
}
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    tolerateXErrors();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
