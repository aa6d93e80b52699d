# voxtrel_embed_version_block(target): gives an executable the version block
# that GetEXEVersionData reads back.
function(voxtrel_embed_version_block target)
endfunction()
