; Test firmware for the Virus TI machine that steps an address register in
; bit-reversed arithmetic in every transmitted slot: the TI test firmware
; (see virus_fw_ti.asm: boot program, host protocol, notes, parameters and
; presets), whose transmit interrupt first reads x:(r4)+n4 with m4 = 0 (bit
; reverse) and counts the slot.
; X memory as in virus_fw_ti.asm, and $14 the transmitted slots.

	org	p:$0
	jmp	start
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
	move	b1,x:$15
	move	b1,x:$1A
	move	b1,x:$1F
	move	b1,x:$14
	move	#0,r4
	move	#>$100,n4
	movec	#0,m4			; bit-reversed updates of r4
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
	move	#>$400004,y0
	dc	$04C6D5			; movep y0,x:<<$ffffb5 (TCR: TE2, transmit interrupt)
	andi	#$fc,mr
loop	wait			; idle until the next interrupt
	jmp	loop

; One slot: a bit-reversed step of r4, counted; the saw times the level, or
; silence.
txint	move	x:(r4)+n4,x1
	move	x:$14,a
	move	#>1,x0
	add	x0,a
	move	a1,x:$14
	move	x:$10,a
	tst	a
	jeq	txoff
	move	x:$11,a
	move	x:$12,x0
	add	x0,a
	move	a1,x:$11
	move	a1,x0
	move	x:$228,y0
	mpy	x0,y0,a
	jmp	txout
txoff	clr	a
txout	dc	$04CEC2			; movep a,x:<<$ffffa2 (TX2)
	rti

	include	"virus_fw_ti_host.inc"
