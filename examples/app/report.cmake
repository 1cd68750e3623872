# The example report: report.lua, the invoice database made from invoices.sql with the sqlite3
# shell, and the logo drawn by make_logo, all in <build>/examples/app.
find_package(JPEG REQUIRED)
find_program(SQLITE3_SHELL sqlite3 REQUIRED)

add_executable(make_logo ${CMAKE_CURRENT_SOURCE_DIR}/app/make_logo.cpp)
target_link_libraries(make_logo PRIVATE JPEG::JPEG)
project_warnings(make_logo)

set(_report_dir ${CMAKE_CURRENT_BINARY_DIR}/app)
add_custom_command(
    OUTPUT ${_report_dir}/invoices.db
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_report_dir}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${_report_dir}/invoices.db
    COMMAND ${SQLITE3_SHELL} -bail ${_report_dir}/invoices.db ".read ${CMAKE_CURRENT_SOURCE_DIR}/app/invoices.sql"
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/app/invoices.sql
    COMMENT "Example invoice database"
    VERBATIM)
add_custom_command(
    OUTPUT ${_report_dir}/logo.jpg
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_report_dir}
    COMMAND make_logo ${_report_dir}/logo.jpg
    DEPENDS make_logo
    COMMENT "Example logo"
    VERBATIM)
add_custom_command(
    OUTPUT ${_report_dir}/report.lua
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/app/report.lua ${_report_dir}/report.lua
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/app/report.lua
    VERBATIM)
add_custom_target(example_report ALL
    DEPENDS ${_report_dir}/invoices.db ${_report_dir}/logo.jpg ${_report_dir}/report.lua)
