# bash completion for kestrum-store: its subcommands and their options, as its own help lists
# them, the software modules of the station's master store and the numbers of its backups.

# The subcommands, as the general usage lists them.
_kestrum_store_subcommands()
{
    kestrum-store help 2>/dev/null |
        awk '/^Options:/ { exit } /^  [a-z]/ { print $1 }'
}

# The options of one subcommand, from the usage line of its help.
_kestrum_store_options()
{
    kestrum-store help "$1" 2>/dev/null |
        awk 'NR == 1 { for (i = 1; i <= NF; i++) if ($i ~ /--/) { gsub(/[][]/, "", $i); print $i } }'
    printf '%s\n' --help
}

# The software modules of the master store, one a line.
_kestrum_store_modules()
{
    kestrum-store list 2>/dev/null |
        awk '/^Software modules:/ { listed = 1; next } listed && /^  [^ ]/ { print substr($0, 3) }'
}

# The numbers of the master store's backups.
_kestrum_store_backup_numbers()
{
    kestrum-store backups 2>/dev/null | awk '/^ +[0-9]+  / { print $1 }'
}

# Adds to COMPREPLY each line of standard input that begins with the word being completed,
# quoted for the shell.
_kestrum_store_add_matching()
{
    local line
    while IFS= read -r line; do
        [[ -n $line && $line == "$1"* ]] && COMPREPLY+=("$(printf '%q' "$line")")
    done
}

_kestrum_store()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local subcommand='' operands=0 i word
    COMPREPLY=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word == --keep ]]; then
            ((i++))
        elif [[ -z $subcommand && $word != -* ]]; then
            subcommand=$word
        elif [[ -n $subcommand && ($word != -* || $word =~ ^-[0-9]+$) ]]; then
            ((operands++))
        fi
    done
    if [[ $prev == --keep ]]; then
        return
    fi
    if [[ -z $subcommand ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--help -h --version' -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$(_kestrum_store_subcommands)" -- "$cur"))
        fi
        return
    fi
    if [[ $cur == -* && ! $cur =~ ^-[0-9]+$ && $subcommand != diff ]] ||
        [[ $cur == --* ]]; then
        COMPREPLY=($(compgen -W "$(_kestrum_store_options "$subcommand")" -- "$cur"))
        return
    fi
    case $subcommand in
    help)
        ((operands == 0)) &&
            COMPREPLY=($(compgen -W "$(_kestrum_store_subcommands)" -- "$cur"))
        ;;
    show)
        ((operands == 0)) && _kestrum_store_add_matching "$cur" < <(_kestrum_store_modules)
        ;;
    restore)
        ((operands == 0)) &&
            COMPREPLY=($(compgen -W "$(_kestrum_store_backup_numbers) latest" -- "$cur"))
        ;;
    diff)
        if ((operands < 2)); then
            local numbers
            numbers=$(_kestrum_store_backup_numbers | sed 's/^/-/')
            COMPREPLY=($(compgen -W "$numbers latest master" -- "$cur"))
            [[ $cur != -* ]] && COMPREPLY+=($(compgen -f -- "$cur"))
            compopt -o filenames 2>/dev/null
        fi
        ;;
    esac
}

complete -F _kestrum_store kestrum-store
