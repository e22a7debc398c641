# The file packager marks game-data.js with a random package_uuid (the key
# of a cache the page does not use): it becomes one made of game.data's
# bytes, so that the same game gives the same site.
#   cmake -DSITE=DIR -P package_uuid.cmake
file(MD5 ${SITE}/game.data h)
string(SUBSTRING ${h} 0 8 a)
string(SUBSTRING ${h} 8 4 b)
string(SUBSTRING ${h} 12 4 c)
string(SUBSTRING ${h} 16 4 d)
string(SUBSTRING ${h} 20 12 e)
file(READ ${SITE}/game-data.js text)
string(REGEX REPLACE "\"package_uuid\": \"[^\"]*\"" "\"package_uuid\": \"${a}-${b}-${c}-${d}-${e}\"" text "${text}")
file(WRITE ${SITE}/game-data.js "${text}")
