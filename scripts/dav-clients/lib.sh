# shellcheck shell=bash
# Shared by the client scripts of scripts/dav-clients (sourced, not run). The runner exports:
#   DAV_SERVER   netdisk or nginx
#   DAV_BASE     http://127.0.0.1:PORT
#   DAV_WORK     the scratch folder of this run (each client works in a folder of its own there)
#   DAV_DB       netdisk: the SQLite file the server serves
#   DAV_FILES    nginx: the folder its WebDAV locations serve, one sub-folder per account

# The two folders of the tree every client works in.
dav_mine=我的文件
dav_docs=文档

# $client: the sourcing script's name, which starts each of its lines.
# shellcheck disable=SC2154
say() { echo "dav-clients: $client: $*"; }
fail() {
  say "FAILED: $*"
  exit 1
}

# Percent-encodes every byte of $1 except unreserved ones and '/', in upper-case hex.
pct() {
  local LC_ALL=C text=$1 i c out=
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    case $c in
      [A-Za-z0-9._~/-]) out+=$c ;;
      *)
        printf -v c '%%%02X' "'$c"
        out+=$c
        ;;
    esac
  done
  printf '%s\n' "$out"
}

# The URL of the WebDAV tree's top (dav/) for an account, ending in '/'. nginx has no accounts:
# each account gets a location of its own over a folder of its own, so runs do not meet.
dav_root() {
  if [[ $DAV_SERVER == netdisk ]]; then
    printf '%s/dav/\n' "$DAV_BASE"
  else
    printf '%s/%s/dav/\n' "$DAV_BASE" "$1"
  fi
}

# The URL of an account's 我的文件/文档/.
dav_docs_url() { printf '%s%s/\n' "$(dav_root "$1")" "$(pct "$dav_mine/$dav_docs")"; }

# What the page lists in an account's 文档 category, one "title<TAB>size" a line, sorted: the
# rows of the catalogue the page's list reads (the account's entries of that category, whatever
# WebDAV folder holds them). For nginx, the files below the account's 我的文件/文档/.
listed_documents() {
  if [[ $DAV_SERVER == netdisk ]]; then
    sqlite3 -separator $'\t' "$DAV_DB" \
      "SELECT FTitleName, FSize FROM tbFile WHERE FOwnerKey = lower('$1') AND FTypeKey = 'doc'"
  else
    find "$DAV_FILES/$1/$dav_mine/$dav_docs" -type f -printf '%f\t%s\n'
  fi | LC_ALL=C sort
}

# The same lines for a local tree.
local_documents() { find "$1" -type f -printf '%f\t%s\n' | LC_ALL=C sort; }

# Fills folder $1 with a file of $2 bytes named $3 (random bytes, so a swapped or cut file shows).
make_file() {
  mkdir -p "$(dirname "$1/$3")"
  head -c "$2" /dev/urandom >"$1/$3"
}
