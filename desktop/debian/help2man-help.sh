#!/bin/sh
# What help2man reads as the editor's --help: the editor ($TRELIO_EDITOR) run with the
# arguments given, its headings renamed to those help2man finds ("Usage:" with the first
# form on its line and "or:" before the other forms, "Options:"), the rest as it is.
"${TRELIO_EDITOR:?}" "$@" | sed \
    -e '/^Использование:$/,/^$/{/^Использование:$/{N;s/^Использование:\n */Usage: /;b;};s/^  \([^ ]\)/  or:  \1/;}' \
    -e 's/^Параметры:$/Options:/'
