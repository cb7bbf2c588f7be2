; Listening test firmware for the Virus TI family (the Snow's DSP and both
; of the TI's): the TI test firmware (see virus_fw_ti.asm: boot program,
; host protocol, notes, parameters and presets) with its main ESAI
; receivers on, as every real operating system has them. The receiver
; interrupt keeps receiver 0's word of each slot and the transmit interrupt
; adds it to the slot's output; the saw goes out of transmitter 2 (the TI's
; first outputs) and transmitter 0 (the Snow's). The machine therefore
; feeds each DSP one input frame for each output frame, and no DSP can run
; ahead of it.
; X memory as in virus_fw_ti.asm, and $13 the last received word.
	include	"virus_fw_ti_listen_start.inc"
	move	#>$400001,y0
	dc	$04C6D7			; movep y0,x:<<$ffffb7 (RCR: RE0, receive interrupt)
	move	#>$400005,y0
	dc	$04C6D5			; movep y0,x:<<$ffffb5 (TCR: TE0, TE2, transmit interrupt)
	andi	#$fc,mr
loop	wait			; idle until the next interrupt
	jmp	loop

; One received slot: receiver 0's word, kept for the transmit interrupt;
; one sent slot: the saw times the level, or silence, plus the input, in a.
	include	"virus_fw_listen_slot.inc"
	dc	$04CEC0			; movep a,x:<<$ffffa0 (TX0)
	dc	$04CEC2			; movep a,x:<<$ffffa2 (TX2)
	rti

	include	"virus_fw_ti_host.inc"
