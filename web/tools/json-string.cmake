# json_string(OUT TEXT): sets OUT to TEXT as a JSON string, quotes included.
function(json_string out text)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    string(REPLACE "\n" "\\n" text "${text}")
    string(REPLACE "\t" "\\t" text "${text}")
    string(REPLACE "\r" "\\r" text "${text}")
    set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# variant_idea(OUT PATCH): the one idea that a variant's patch states on its first line.
function(variant_idea out patch)
    file(READ ${patch} text)
    string(FIND "${text}" "\n" end)
    string(SUBSTRING "${text}" 0 ${end} idea)
    set(${out} "${idea}" PARENT_SCOPE)
endfunction()
