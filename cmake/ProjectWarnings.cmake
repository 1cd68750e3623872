# Warnings for the project's own targets; third-party sources compiled here keep their own.
function(project_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
