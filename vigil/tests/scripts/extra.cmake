# The script tests run the project's scripts from the checkout.
target_compile_definitions(${target} PRIVATE VIGIL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
