# bash completion for kestrum: a source store file to import, or "remove" and the name of a
# software module of the station's master store (as kestrum-store lists them).

_kestrum()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    COMPREPLY=()
    if ((COMP_CWORD == 1)); then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--help -h --version' -- "$cur"))
            return
        fi
        COMPREPLY=($(compgen -W remove -- "$cur"))
        COMPREPLY+=($(compgen -f -- "$cur"))
        compopt -o filenames 2>/dev/null
    elif ((COMP_CWORD == 2)) && [[ ${COMP_WORDS[1]} == remove ]]; then
        local line
        while IFS= read -r line; do
            [[ -n $line && $line == "$cur"* ]] && COMPREPLY+=("$(printf '%q' "$line")")
        done < <(kestrum-store list 2>/dev/null |
            awk '/^Software modules:/ { listed = 1; next } listed && /^  [^ ]/ { print substr($0, 3) }')
    fi
}

complete -F _kestrum kestrum
