; Late-listening test firmware for the Virus TI family (the Snow's DSP and
; both of the TI's): the TI test firmware (see virus_fw_ti.asm: boot
; program, host protocol, notes, parameters and presets) that turns its main
; ESAI receivers on only after some thousand frames of running with its
; transmitters alone. The receiver interrupt then keeps receiver 0's word of
; each slot and the transmit interrupt adds it to the slot's output, so the
; host's input passes through to transmitter 2 (the TI's first outputs) and
; transmitter 0 (the Snow's) beside the saw. X memory as in virus_fw_ti.asm,
; and $13 the last received word.
	include	"virus_fw_ti_listen_start.inc"
	move	#>$400005,y0
	dc	$04C6D5			; movep y0,x:<<$ffffb5 (TCR: TE0, TE2, transmit interrupt)
	andi	#$fc,mr
	do	#3000,dly1
	do	#2000,dly2
	nop
	nop
dly2	nop
dly1	nop
	move	#>$400001,y0
	dc	$04C6D7			; movep y0,x:<<$ffffb7 (RCR: RE0, receive interrupt)
loop	wait			; idle until the next interrupt
	jmp	loop

; One received slot: receiver 0's word, kept for the transmit interrupt;
; one sent slot: the saw times the level, or silence, plus the input, in a.
	include	"virus_fw_listen_slot.inc"
	dc	$04CEC0			; movep a,x:<<$ffffa0 (TX0)
	dc	$04CEC2			; movep a,x:<<$ffffa2 (TX2)
	rti

	include	"virus_fw_ti_host.inc"
