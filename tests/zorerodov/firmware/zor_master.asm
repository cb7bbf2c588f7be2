; Test firmware of the Zorerodov II's master DSP (56303), loaded by the H8
; test firmware through the host port's boot protocol. ESSI 0 on the TDM
; bus (sixteen slots a frame), ESSI 1 towards the converters (two slots a
; frame, served on every eighth bus slot): it sends silence to the first
; voice and passes what the last voice returns, in the slot after the
; frame's first, to both output slots (left and right).
; X memory: $20 bit 0: the next slot is the one to take; $21 scratch.
	org	p:$0
	jmp	start
	org	p:$36
	jsr	txint

	org	p:$100
start	clr	b
	move	b1,x:$20
	move	#>$000006,y0
	movep	y0,x:$fffd		; PLL: 12.5 MHz x 7
	move	#>$001000,y0
	dc	$04C6C5			; movep y0,x:<<$ffffa5 (CRA1: two slots a frame)
	move	#>$010000,y0
	dc	$04C6C6			; movep y0,x:<<$ffffa6 (CRB1: TE0)
	move	#>$00F000,y0
	dc	$04C6D5			; movep y0,x:<<$ffffb5 (CRA0: sixteen slots a frame)
	move	#>$070000,y0
	dc	$04C6D6			; movep y0,x:<<$ffffb6 (CRB0: TE0, RE, transmit interrupt)
	andi	#$fc,mr
loop	wait
	jmp	loop

txint	dc	$044ED8			; movep x:<<$ffffb8,a (RX0)
	dc	$044FD7			; movep x:<<$ffffb7,b (SSISR)
	move	b1,x:$21
	jset	#3,x:$21,first		; RFS: slot 0 was received
	jclr	#0,x:$20,txend
	dc	$04CECC			; movep a,x:<<$ffffac (TX10)
	bclr	#0,x:$20
	jmp	txend
first	bset	#0,x:$20
txend	clr	a
	dc	$04CEDC			; movep a,x:<<$ffffbc (TX00)
	rti
