# Checking builds: TAPEWISE_SANITIZE takes the sanitizers as -fsanitize names them
# ("address,undefined" or "thread"). Everything the build compiles is instrumented, the framework
# modules included, so that a fault inside them on our behalf is caught too.
set(TAPEWISE_SANITIZE "" CACHE STRING "Sanitizers to build with, as -fsanitize takes them")

if(TAPEWISE_SANITIZE)
    # A report must end the program with a failure, not scroll past: UBSan would otherwise go on.
    add_compile_options(-fsanitize=${TAPEWISE_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${TAPEWISE_SANITIZE})
endif()
