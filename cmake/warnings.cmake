# Warnings and sanitizers apply to every target of the project.
add_compile_options(-Wall -Wextra)
# Clang checks the lock rules that the code states (GUARDED_BY, REQUIRES, ...).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-Wthread-safety -Werror=thread-safety)
endif()
# Preconditions (DCHECK) are checked in Debug builds, which the sanitizer builds are.
add_compile_definitions($<$<CONFIG:Debug>:BREVANT_DCHECK>)
if(BREVANT_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
    add_compile_definitions(BREVANT_SANITIZED_BUILD)
endif()

# ThreadSanitizer builds (clang, tools/build --tsan).
option(BREVANT_TSAN "Build with ThreadSanitizer" OFF)
if(BREVANT_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
    add_compile_definitions(BREVANT_SANITIZED_BUILD BREVANT_TSAN_BUILD)
endif()

# libFuzzer builds (clang only, tools/fuzz): every library is instrumented.
option(BREVANT_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(BREVANT_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_definitions(BREVANT_DCHECK)
endif()
