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
	org	p:$0
	jmp	start
	org	p:$30
	jsr	rxin
	org	p:$38
	jsr	txint
	org	p:$60
	jsr	rxint

	org	p:$100
start	move	#>$000009,y0
	movep	y0,x:$fffd		; PLL
	move	#>$40,y0
	movep	y0,x:$ffc4		; host port on
	move	#>$01,y0
	movep	y0,x:$ffc2		; host receive interrupt
	clr	b
	move	b1,x:$10
	move	b1,x:$11
	move	b1,x:$13
	move	b1,x:$15
	move	b1,x:$1A
	move	b1,x:$1F
	move	#>$400000,y1
	move	y1,x:$228		; level one half
	move	#>$F40000,y1
	jsr	txw
	move	#>$7F0000,y1
	jsr	txw
	clr	b
	move	b1,y1
	jsr	txw
	jsr	txw
	move	#>$000200,y0
	dc	$04C6D6			; movep y0,x:<<$ffffb6 (TCCR: two slots a frame)
	dc	$04C6D8			; movep y0,x:<<$ffffb8 (RCCR: two slots a frame)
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
