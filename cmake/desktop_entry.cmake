# The desktop entry, written at install time: only then is the prefix final (`cmake --install
# build --prefix DIR` chooses it), and the entry names the installed binary by its full path, so
# the menu starts the game also where the prefix's bin/ is not on the search path.

# `text` with the escapes of a desktop entry's string values: a backslash is written twice.
function(vantorix_desktop_string text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# `path` as the program of an Exec line: quoted when it holds anything but plain path characters,
# with the characters that are special inside quotes escaped; then a literal % doubled and the
# string escapes applied.
function(vantorix_desktop_exec path out)
  if(path MATCHES "^[A-Za-z0-9/._+-]+$")
    set(exec "${path}")
  else()
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${path}")
    set(exec "\"${exec}\"")
  endif()
  string(REPLACE "%" "%%" exec "${exec}")
  vantorix_desktop_string("${exec}" exec)
  set(${out} "${exec}" PARENT_SCOPE)
endfunction()

# Writes vantorix.desktop into `directory` from `template`, for the game installed at `binary`.
function(vantorix_write_desktop_entry template binary directory)
  vantorix_desktop_exec("${binary}" VANTORIX_EXEC)
  vantorix_desktop_string("${binary}" VANTORIX_TRY_EXEC)
  configure_file("${template}" "${directory}/vantorix.desktop" @ONLY)
  message(STATUS "Installing: ${directory}/vantorix.desktop")
endfunction()
