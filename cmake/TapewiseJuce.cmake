# How Tapewise compiles the framework on Debian's JUCE 7.0.5.
#
# Debian's JUCE leaves out its bundled zlib, FLAC and Ogg Vorbis sources and links neither those
# codecs nor png/jpeg into plain targets, so they come from the system through pkg-config.

find_package(PkgConfig REQUIRED)
pkg_check_modules(TAPEWISE_SYSTEM_CODECS REQUIRED IMPORTED_TARGET
    flac vorbisenc vorbisfile vorbis ogg zlib libpng libjpeg)

set(TAPEWISE_JUCE_MODULES
    juce::juce_core
    juce::juce_events
    juce::juce_data_structures
    juce::juce_graphics
    juce::juce_gui_basics
    juce::juce_gui_extra
    juce::juce_audio_basics
    juce::juce_audio_devices
    juce::juce_audio_formats
    juce::juce_audio_processors
    juce::juce_audio_utils)

# Settings shared by every target that compiles or includes the framework modules.
set(TAPEWISE_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_INCLUDE_OGGVORBIS_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_JACK=1
    JUCE_ALSA=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    # Debug builds send the framework's assertions through its logger, where the test program
    # turns each one into a failure of the test that tripped it.
    $<$<CONFIG:Debug>:JUCE_LOG_ASSERTIONS=1>)

# Turns a static library into the single place where the framework modules compile. The modules
# are linked privately (their sources compile here once); their include paths and definitions are
# re-exported so that the plug-in wrappers and the test programs see the same headers and macros.
function(tapewise_configure_juce_library target)
    target_link_libraries(${target}
        PRIVATE ${TAPEWISE_JUCE_MODULES}
        PUBLIC juce::juce_recommended_config_flags
               juce::juce_recommended_warning_flags
               PkgConfig::TAPEWISE_SYSTEM_CODECS)
    target_compile_definitions(${target} PUBLIC
        ${TAPEWISE_JUCE_DEFINITIONS}
        # The framework names the JACK client after the product only when it sees the plug-in's
        # macros, which this library doesn't.
        JUCE_JACK_CLIENT_NAME="Tapewise")
    # Compiled for every format at once, as the framework's own shared-code target is; private,
    # because each wrapper sets these for itself.
    target_compile_definitions(${target} PRIVATE
        JucePlugin_Build_Standalone=1
        JucePlugin_Build_VST3=1)
    # The VST3 module must export only its entry points: a host that carries its own copy of the
    # framework, or another plug-in's copy, would otherwise bind to ours or we to theirs. The
    # framework hides its own shared-code target the same way.
    set_target_properties(${target} PROPERTIES
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN TRUE)
    # The build-mode macros travel too: on Linux the framework's headers key JUCE_DEBUG on _DEBUG
    # alone, so a consumer that missed them would include the headers in release mode against a
    # debug library (different class layouts; the framework's link-time sentinel refuses it).
    target_include_directories(${target} INTERFACE
        $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} INTERFACE
        $<FILTER:$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>,INCLUDE,^JUCE_MODULE_AVAILABLE_|^JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED|^_?N?DEBUG=>)
endfunction()
